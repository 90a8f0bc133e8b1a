#pragma once

// The class registration that every module's bindings use in place of pybind11::class_.
//
// The binding layer hands a method its object as the first argument of the native call. Called
// through the class, `Cls.method(None)` passes that object as a null pointer, and an object made by
// `Cls.__new__(Cls)` without `__init__` passes memory that was never constructed: either runs native
// code on nothing. CheckedClass gives every method and property it registers a check that refuses
// such a self with TypeError after the arguments are converted and before the native call.
// Constructors keep no check: their self is the object they are about to construct.

#include <cstddef>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include <pybind11/pybind11.h>

namespace libkelm::bindings {

/// Function attribute: the first argument must be an initialized instance of the function's class.
struct InitializedSelf {};

namespace detail {

using pybind11::detail::instance;

// An object is initialized once a constructor (or the binding layer, for an object that it wraps
// for Python) has registered its native part; `__new__` alone registers nothing.
inline bool isInitialized(instance* self) {
    if (self->simple_layout) {
        return self->simple_instance_registered;
    }
    for (const auto& part : pybind11::detail::values_and_holders(self)) {
        if (!part.instance_registered()) {
            return false;
        }
    }
    return true;
}

// Converting an object that no constructor filled gives it native storage: the binding layer
// allocates that on first use with the size of the class that the member takes, which can be a base
// of the object's class, while destroying the object frees it with the size of the object's class.
// The storage goes here instead, through the plain operator delete that matches any size (see the
// check in CheckedClass), so the refused object stays as `__new__` left it.
inline void releaseUnconstructedStorage(instance* self) {
    for (auto part : pybind11::detail::values_and_holders(self)) {
        void*& storage = part.value_ptr();
        if (storage != nullptr && !part.instance_registered()) {
            ::operator delete(storage);
            storage = nullptr;
        }
    }
}

// The type test refuses None, and any object of another class where a member takes its self as a
// plain Python object.
inline void requireInitializedSelf(const pybind11::detail::function_call& call) {
    PyObject* self = call.args[0].ptr();
    if (PyObject_TypeCheck(self, reinterpret_cast<PyTypeObject*>(call.func.scope.ptr()))) {
        auto* object = reinterpret_cast<instance*>(self);
        if (isInitialized(object)) {
            return;
        }
        releaseUnconstructedStorage(object);
    }
    throw pybind11::type_error("self must be an initialized " +
                               pybind11::str(call.func.scope.attr("__name__")).cast<std::string>() + " instance");
}

// Whether the binding layer allocates a class's storage with the class's own operator new.
template <class T>
using OwnOperatorNew = decltype(static_cast<void* (*)(std::size_t)>(T::operator new));

template <class T, class = void>
inline constexpr bool kHasOwnOperatorNew = false;

template <class T>
inline constexpr bool kHasOwnOperatorNew<T, std::void_t<OwnOperatorNew<T>>> = true;

template <class... Extra>
inline constexpr bool kConstructs = (std::is_same_v<Extra, pybind11::detail::is_new_style_constructor> || ...);

}  // namespace detail

/// pybind11::class_ whose methods and properties refuse a bad self (see above). Every member that
/// registers something returns this class, so a chain of registrations never falls back to the
/// unchecked ones of the base.
template <class Type, class... Options>
class CheckedClass : public pybind11::class_<Type, Options...> {
    using Base = pybind11::class_<Type, Options...>;
    using Stored = std::conditional_t<Base::has_alias, typename Base::type_alias, Type>;
    static_assert(!detail::kHasOwnOperatorNew<Type> && alignof(Stored) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                  "the storage of an object refused as self is released with the plain operator delete");

public:
    using Base::Base;

    template <class Func, class... Extra>
    CheckedClass& def(const char* name, Func&& f, const Extra&... extra) {
        if constexpr (detail::kConstructs<Extra...>) {
            Base::def(name, std::forward<Func>(f), extra...);
        } else {
            Base::def(name, std::forward<Func>(f), InitializedSelf{}, extra...);
        }
        return *this;
    }

    /// Constructors (pybind11::init, factories), pickling and operators: each registers its functions
    /// through def(name, ...) of the class that it is given, which here is this one.
    template <class Registration, class... Extra,
              std::enable_if_t<!std::is_convertible_v<Registration, const char*>, int> = 0>
    CheckedClass& def(Registration&& registration, const Extra&... extra) {
        std::forward<Registration>(registration).execute(*this, extra...);
        return *this;
    }

    template <class Func, class... Extra>
    CheckedClass& def_static(const char* name, Func&& f, const Extra&... extra) {
        Base::def_static(name, std::forward<Func>(f), extra...);
        return *this;
    }

    // Properties take their getter and setter as ready functions, which is where the check goes.

    /// Hands out the getter's result by reference_internal, as pybind11::class_ does.
    template <class Getter, class... Extra>
    CheckedClass& def_property_readonly(const char* name, const Getter& getter, const Extra&... extra) {
        Base::def_property_readonly(name, checked(getter), pybind11::return_value_policy::reference_internal,
                                    extra...);
        return *this;
    }

    /// Hands out the getter's result by reference_internal, as pybind11::class_ does.
    template <class Getter, class Setter, class... Extra>
    CheckedClass& def_property(const char* name, const Getter& getter, const Setter& setter, const Extra&... extra) {
        Base::def_property(name, checked(getter), checked(setter, pybind11::is_setter()),
                           pybind11::return_value_policy::reference_internal, extra...);
        return *this;
    }

    /// Reads the member as a view that keeps the object alive; assigns by copying the value in.
    template <class C, class D, class... Extra>
    CheckedClass& def_readwrite(const char* name, D C::*member, const Extra&... extra) {
        static_assert(std::is_base_of_v<C, Type>, "def_readwrite needs a member of the class or of a base");
        pybind11::cpp_function getter([member](const Type& self) -> const D& { return self.*member; },
                                      pybind11::is_method(*this), InitializedSelf{});
        pybind11::cpp_function setter([member](Type& self, const D& value) { self.*member = value; },
                                      pybind11::is_method(*this), InitializedSelf{});
        Base::def_property(name, getter, setter, pybind11::return_value_policy::reference_internal, extra...);
        return *this;
    }

    /// Reads the member as a view that keeps the object alive.
    template <class C, class D, class... Extra>
    CheckedClass& def_readonly(const char* name, const D C::*member, const Extra&... extra) {
        static_assert(std::is_base_of_v<C, Type>, "def_readonly needs a member of the class or of a base");
        pybind11::cpp_function getter([member](const Type& self) -> const D& { return self.*member; },
                                      pybind11::is_method(*this), InitializedSelf{});
        Base::def_property_readonly(name, getter, pybind11::return_value_policy::reference_internal, extra...);
        return *this;
    }

private:
    template <class Function, class... Extra>
    static pybind11::cpp_function checked(const Function& f, const Extra&... extra) {
        static_assert(!std::is_base_of_v<pybind11::cpp_function, Function>,
                      "pass the getter or setter itself: a ready cpp_function carries no self check");
        return pybind11::cpp_function(pybind11::method_adaptor<Type>(f), InitializedSelf{}, extra...);
    }
};

}  // namespace libkelm::bindings

namespace pybind11::detail {

template <>
struct process_attribute<libkelm::bindings::InitializedSelf>
    : process_attribute_default<libkelm::bindings::InitializedSelf> {
    static void precall(function_call& call) { libkelm::bindings::detail::requireInitializedSelf(call); }
};

}  // namespace pybind11::detail
