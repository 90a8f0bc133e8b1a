#pragma once

// An object made by `Cls.__new__(Cls)` without `__init__` has no native part, and the binding layer
// converts it as if it had one: it allocates the native part on first use, unconstructed, and runs
// native code on it, copies it or reads it as a number. The binding layer also hands a method called
// through its class, `Cls.method(None)`, a null self. The registrations refuse such objects with
// TypeError, so that no conversion allocates, copies or keeps anything of them:
// - a method's or property's self must be an initialized object of its class (not None, not of
//   another class);
// - no argument of any function (method, property setter, constructor, static method, module
//   function), nor any item of a list or tuple given as an argument, may be an object of a bound
//   class that was never initialized. A None argument passes on to the binding layer and the native
//   code as before. A constructor's self is the object that it is about to construct.
// These two are checked before the binding layer converts any argument, so their messages name the
// parameter. Beyond them, converting an uninitialized object to its bound class fails wherever the
// binding layer does it, whatever holds the object (any sequence at any depth, a dict value, a
// result of Python code), and an enumeration's members, except the two that initialize it
// (`__init__`, and `__setstate__`, by which copy and pickle rebuild a member), refuse it as self,
// so that it never turns into a number.

#include <cstddef>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include <pybind11/pybind11.h>

#include "libkelm-bindings/bound_objects.hpp"

namespace libkelm::bindings {

/// Function attribute: the function refuses a bad self or argument (see above). Every registration
/// place in the code gives its own Site, a type of its own (see detail::CheckedDispatcher).
template <class Site>
struct InitializedArguments {};

namespace detail {

using pybind11::detail::function_call;

inline pybind11::type_error notInitialized(const std::string& what, pybind11::handle cls) {
    return pybind11::type_error(what + " must be an initialized " + className(cls) + " instance");
}

inline pybind11::type_error uninitializedUsed(pybind11::handle cls) {
    return pybind11::type_error("an uninitialized " + className(cls) + " instance cannot be used");
}

// The type test refuses None, and any object of another class where a member takes its self as a
// plain Python object.
inline void requireInitializedSelf(const function_call& call) {
    PyObject* self = call.args[0].ptr();
    auto* cls = reinterpret_cast<PyTypeObject*>(call.func.scope.ptr());
    if (!PyObject_TypeCheck(self, cls) || !isInitialized(reinterpret_cast<instance*>(self))) {
        throw notInitialized("self", call.func.scope);
    }
}

/// The name that the function's signature gives the parameter; a property setter's is "value", which
/// is what Python calls what is assigned.
inline std::string parameterName(const function_record& function, std::size_t index) {
    if (index < function.args.size() && function.args[index].name != nullptr) {
        return function.args[index].name;
    }
    if (function.is_setter) {
        return "value";
    }
    return "arg" + std::to_string(index - (function.is_method ? 1 : 0));
}

inline void requireInitializedArgument(const function_call& call, std::size_t index) {
    PyObject* argument = call.args[index].ptr();
    if (isUninitializedBoundObject(argument)) {
        throw notInitialized(parameterName(call.func, index), pybind11::type::handle_of(argument));
    }
    if (!PyList_Check(argument) && !PyTuple_Check(argument)) {
        return;
    }
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(argument);
    PyObject** items = PySequence_Fast_ITEMS(argument);
    for (Py_ssize_t item = 0; item < count; ++item) {
        if (isUninitializedBoundObject(items[item])) {
            throw notInitialized(parameterName(call.func, index) + "[" + std::to_string(item) + "]",
                                 pybind11::type::handle_of(items[item]));
        }
    }
}

inline void requireInitializedArguments(const function_call& call) {
    // A constructor's first argument is the object under construction; a new-style constructor's
    // is not even a Python object.
    std::size_t first = 0;
    if (call.func.is_constructor) {
        first = 1;
    } else if (call.func.is_method) {
        requireInitializedSelf(call);
        first = 1;
    }
    for (std::size_t index = first; index < call.args.size(); ++index) {
        requireInitializedArgument(call, index);
    }
}

using Dispatcher = pybind11::handle (*)(function_call&);

/// The binding layer converts an object to its bound class in one place, whatever holds the object,
/// and gives an object that has no native part storage there, from the class's own allocator if it
/// has one. This allocator, given to every bound class, refuses instead; nothing else asks for it.
template <class Type>
void* refuseUnconstructedStorage(std::size_t) {
    throw uninitializedUsed(reinterpret_cast<PyObject*>(pybind11::detail::get_type_info(typeid(Type))->type));
}

template <class Type>
void refuseConvertingUninitialized() {
    pybind11::detail::get_type_info(typeid(Type))->operator_new = &refuseUnconstructedStorage<Type>;
}

/// Puts a self check in front of the members that the binding layer gives an enumeration: its text,
/// name, value, comparisons, hash and state, which read the value of their self with int() or by
/// converting it. Those members were not registered at a place of this code, so no Site keeps
/// their dispatchers: a table by function record does.
class CheckedEnumerationMembers {
public:
    static void install(pybind11::handle cls) {
        PyObject* members = reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_dict;
        for (const auto& member : pybind11::reinterpret_borrow<pybind11::dict>(members)) {
            for (function_record* function = bindingFunction(member.second); function != nullptr;
                 function = function->next) {
                if (function->is_method && !function->is_constructor) {
                    unchecked().emplace(function, function->impl);
                    function->impl = &dispatch;
                }
            }
        }
    }

private:
    static std::unordered_map<const function_record*, Dispatcher>& unchecked() {
        static std::unordered_map<const function_record*, Dispatcher> dispatchers;
        return dispatchers;
    }

    static pybind11::handle dispatch(function_call& call) {
        PyObject* self = call.args[0].ptr();
        if (isUninitializedBoundObject(self)) {
            throw uninitializedUsed(pybind11::type::handle_of(self));
        }
        return unchecked().at(&call.func)(call);
    }
};

/// Puts the check in front of the binding layer's dispatcher of a function, which converts the
/// arguments and calls the native code. That dispatcher is generated per function signature and
/// attribute types, so all functions registered at one place in the code (one Site) share it, and
/// one static slot per Site keeps it.
template <class Site>
struct CheckedDispatcher {
    static inline Dispatcher unchecked = nullptr;

    static pybind11::handle dispatch(function_call& call) {
        requireInitializedArguments(call);
        return unchecked(call);
    }

    static void install(function_record& function) {
        if (unchecked != nullptr && unchecked != function.impl) {
            pybind11::pybind11_fail("InitializedArguments: one Site registered functions of different signatures");
        }
        unchecked = function.impl;
        function.impl = &dispatch;
    }
};

}  // namespace detail

}  // namespace libkelm::bindings

namespace pybind11::detail {

template <class Site>
struct process_attribute<libkelm::bindings::InitializedArguments<Site>>
    : process_attribute_default<libkelm::bindings::InitializedArguments<Site>> {
    static void init(const libkelm::bindings::InitializedArguments<Site>&, function_record* function) {
        libkelm::bindings::detail::CheckedDispatcher<Site>::install(*function);
    }
};

}  // namespace pybind11::detail
