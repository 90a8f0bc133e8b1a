#pragma once

// The registrations that every module's bindings use in place of pybind11::class_, pybind11::enum_
// and pybind11::module_::def: CheckedClass, CheckedEnum and CheckedModule.
//
// Every class and enumeration that they register pickles at protocols 0 and 1 as at protocol 2 (see
// detail::reduceAsOfProtocol2).
//
// The first registration in the process, whichever module makes it, guards the common base of all
// bound classes (see detail::guardBoundObjectBase): calling it, or a Python class derived from it
// alone, raises TypeError instead of throwing a C++ exception through the interpreter. Every
// registered class refuses an assignment to `__class__` that would read its objects' native part as
// another class's (see detail::guardClassAssignment). A registered class's constructor refuses an
// object that holds no native part of that class, an object of a bound class derived from it (see
// detail::guardConstructor).
//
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
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

namespace libkelm::bindings {

/// Function attribute: the function refuses a bad self or argument (see above). Every registration
/// place in the code gives its own Site, a type of its own (see detail::CheckedDispatcher).
template <class Site>
struct InitializedArguments {};

namespace detail {

using pybind11::detail::function_call;
using pybind11::detail::function_record;
using pybind11::detail::instance;

// An object is initialized once a constructor (or the binding layer, for an object that it wraps
// for Python) has registered its native part; `__new__` alone registers nothing.
inline bool isInitialized(instance* object) {
    if (object->simple_layout) {
        return object->simple_instance_registered;
    }
    for (const auto& part : pybind11::detail::values_and_holders(object)) {
        if (!part.instance_registered()) {
            return false;
        }
    }
    return true;
}

// The common base of the Python classes of all bound classes, which every module shares.
inline PyTypeObject* boundObjectBase() {
    static PyTypeObject* const base = reinterpret_cast<PyTypeObject*>(pybind11::detail::get_internals().instance_base);
    return base;
}

inline bool isUninitializedBoundObject(PyObject* object) {
    return PyObject_TypeCheck(object, boundObjectBase()) && !isInitialized(reinterpret_cast<instance*>(object));
}

inline std::string className(pybind11::handle cls) {
    return pybind11::str(cls.attr("__name__")).cast<std::string>();
}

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

// Below this protocol, object.__reduce_ex__ hands an object to copyreg, which reads its state by
// calling the nearest base class that Python code did not write: the common base of all bound
// classes, which makes no object (see guardBoundObjectBase), so every object, an enumeration's member
// too, would be refused.
constexpr int firstProtocolWithoutCopyreg = 2;

/// object.__reduce_ex__ at the asked protocol, but at least firstProtocolWithoutCopyreg, whose
/// reduction every protocol can write: an enumeration pickles by its value (its __getstate__ and
/// __setstate__), any other bound object is refused with TypeError, and a Python subclass's own
/// __reduce__, or __getstate__, is used as at that protocol. The native part is never read here.
/// The protocol is taken as any object, as object.__reduce_ex__ takes it (an integer by __index__),
/// so that the type stubs override that method compatibly.
inline pybind11::object reduceAsOfProtocol2(pybind11::handle self, pybind11::handle protocol) {
    auto asked = pybind11::reinterpret_steal<pybind11::object>(PyNumber_Index(protocol.ptr()));
    if (!asked) {
        throw pybind11::error_already_set();
    }
    const pybind11::int_ lowest(firstProtocolWithoutCopyreg);
    if (asked < lowest) {
        asked = lowest;
    }
    pybind11::handle object(reinterpret_cast<PyObject*>(&PyBaseObject_Type));
    return object.attr("__reduce_ex__")(self, asked);
}

inline void pickleAsOfProtocol2(pybind11::handle cls) {
    cls.attr("__reduce_ex__") = pybind11::cpp_function(&reduceAsOfProtocol2, pybind11::name("__reduce_ex__"),
                                                       pybind11::is_method(cls), pybind11::arg("protocol"));
}

// ---- The common base's __new__ ----
//
// The binding layer gives only the common base a `__new__` (its tp_new slot), which every class below
// it inherits, and makes there the storage of the bound classes that the object's class derives
// from. A class that derives from none (the base itself, a Python class derived from it alone) makes
// it throw a C++ exception out of the slot, through the interpreter's C code: the process aborts, or,
// when a bound function catches it, the interpreter goes on corrupted. copyreg calls the base so
// (object.__reduce__ goes there). The guard raises TypeError instead, and never lets a C++ exception
// out of the slot.

/// The slot that the guard replaced, kept by the module that installed the guard: only that module's
/// guard is ever installed, the modules being built with hidden visibility, each with its own copy.
inline newfunc& unguardedObjectNew() {
    static newfunc slot = nullptr;
    return slot;
}

inline PyObject* guardedObjectNew(PyTypeObject* cls, PyObject* args, PyObject* kwargs) {
    try {
        if (pybind11::detail::all_type_info(cls).empty()) {
            throw pybind11::type_error("cannot create '" + className(reinterpret_cast<PyObject*>(cls)) +
                                       "' instances");
        }
        return unguardedObjectNew()(cls, args, kwargs);
    } catch (...) {
        pybind11::detail::try_translate_exceptions();
        return nullptr;
    }
}

/// Puts the guard on `cls` and on every class below it that still has the replaced slot. Python
/// copies the slot into each class as it makes it, and `Cls.__new__(Cls)` (which unpickling calls)
/// is refused as "not safe" unless the class and the base share the slot; classes made later copy
/// the guard from the base.
inline void guardInheritedObjectNew(PyTypeObject* cls, std::unordered_set<PyTypeObject*>& visited) {
    if (!visited.insert(cls).second) {
        return;
    }
    if (cls->tp_new == unguardedObjectNew()) {
        cls->tp_new = &guardedObjectNew;
        PyType_Modified(cls);
    }
    // type.__subclasses__, which a class cannot override for itself as it can cls.__subclasses__.
    pybind11::handle type(reinterpret_cast<PyObject*>(&PyType_Type));
    pybind11::object subclasses = type.attr("__subclasses__")(pybind11::handle(reinterpret_cast<PyObject*>(cls)));
    for (pybind11::handle subclass : subclasses) {
        guardInheritedObjectNew(reinterpret_cast<PyTypeObject*>(subclass.ptr()), visited);
    }
}

/// The binding layer's data, which every module that shares the base shares too, marks the process
/// whose base is guarded.
constexpr const char* guardedBaseMarker = "libkelm.bindings.guarded_object_new";

inline void guardBoundObjectBase() {
    if (pybind11::get_shared_data(guardedBaseMarker) != nullptr) {
        return;
    }
    PyTypeObject* base = boundObjectBase();
    pybind11::set_shared_data(guardedBaseMarker, base);
    unguardedObjectNew() = base->tp_new;
    std::unordered_set<PyTypeObject*> visited;
    guardInheritedObjectNew(base, visited);
}

// ---- Assigning __class__ ----
//
// All bound classes share one instance layout and one deallocator, so Python's own `__class__`
// lets an object move between any two of them, and its native part is then read as the other
// class's. Each registered class's dictionary holds this `__class__` instead, which allows the
// move only where the native part stays the same: between classes with the same bound classes, in
// the same order (Python subclasses of one bound class, say). Python's own then does the move, with
// its own checks. A class's own `__class__` (its metaclass) is looked up on the metaclass, so it is
// unaffected.

inline PyObject* classOfObject(PyObject* self, void*) {
    return pybind11::type::handle_of(self).inc_ref().ptr();
}

/// Whether an object of `cls` moved to `other` would have its native part read as something else.
/// Python's own `__class__` refuses what is not a class, and a deletion, with its own messages.
inline bool changesNativePart(PyTypeObject* cls, PyObject* other) {
    if (other == nullptr || !PyType_Check(other)) {
        return false;
    }
    auto* target = reinterpret_cast<PyTypeObject*>(other);
    if (!PyType_IsSubtype(target, boundObjectBase())) {
        return true;
    }
    const std::vector<pybind11::detail::type_info*> bound = pybind11::detail::all_type_info(cls);
    return bound != pybind11::detail::all_type_info(target);
}

inline int assignClassOfObject(PyObject* self, PyObject* cls, void*) {
    try {
        if (changesNativePart(Py_TYPE(self), cls)) {
            throw pybind11::type_error("cannot change the class of a " + className(pybind11::type::handle_of(self)) +
                                       " object");
        }
        pybind11::handle object(reinterpret_cast<PyObject*>(&PyBaseObject_Type));
        pybind11::object pythonOwn = object.attr("__dict__")["__class__"];
        return Py_TYPE(pythonOwn.ptr())->tp_descr_set(pythonOwn.ptr(), self, cls);
    } catch (...) {
        pybind11::detail::try_translate_exceptions();
        return -1;
    }
}

inline PyGetSetDef classAssignment{"__class__", &classOfObject, &assignClassOfObject,
                                   "the object's class; assigning one with other bound classes is refused",
                                   nullptr};

inline void guardClassAssignment(pybind11::handle cls) {
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    auto descriptor = pybind11::reinterpret_steal<pybind11::object>(PyDescr_NewGetSet(type, &classAssignment));
    if (!descriptor || PyDict_SetItemString(type->tp_dict, "__class__", descriptor.ptr()) != 0) {
        throw pybind11::error_already_set();
    }
    PyType_Modified(type);
}

/// What every registration does to its class, whatever kind it is.
inline void guardRegisteredClass(pybind11::handle cls) {
    guardBoundObjectBase();
    guardClassAssignment(cls);
    pickleAsOfProtocol2(cls);
}

/// The function object of the binding layer behind a member of a class (a method or a property's
/// getter), or a null object for anything that the binding layer did not make.
inline pybind11::object bindingFunctionObject(pybind11::handle member) {
    pybind11::object function = pybind11::reinterpret_borrow<pybind11::object>(member);
    if (PyObject_TypeCheck(function.ptr(), &PyProperty_Type)) {
        function = function.attr("fget");
    }
    if (PyInstanceMethod_Check(function.ptr())) {
        function = pybind11::reinterpret_borrow<pybind11::object>(PyInstanceMethod_GET_FUNCTION(function.ptr()));
    }
    if (!PyCFunction_Check(function.ptr())) {
        return {};
    }
    PyObject* data = PyCFunction_GET_SELF(function.ptr());
    if (data == nullptr || !PyCapsule_CheckExact(data) ||
        !pybind11::detail::is_function_record_capsule(pybind11::reinterpret_borrow<pybind11::capsule>(data))) {
        return {};
    }
    return function;
}

/// The first function record of a function object of the binding layer; its overloads follow it.
inline function_record* functionRecord(pybind11::handle function) {
    return pybind11::reinterpret_borrow<pybind11::capsule>(PyCFunction_GET_SELF(function.ptr()))
        .get_pointer<function_record>();
}

/// The function record behind a member of a class (a method or a property's getter), or null for
/// anything that the binding layer did not make.
inline function_record* bindingFunction(pybind11::handle member) {
    pybind11::object function = bindingFunctionObject(member);
    return function ? functionRecord(function) : nullptr;
}

// ---- Constructors ----
//
// The binding layer's dispatcher of a constructor (`__init__`, or `__setstate__`) looks up the
// object's native part of the constructor's class before its own exception handling begins. An object
// of a bound class derived from that class holds only its own class's native part, so a base class's
// constructor called on it (by Python code, through `super()` past the derived class, or by copyreg,
// which calls the base that a pickle names) throws a C++ exception through the interpreter's C code,
// and the process aborts. The guard takes the dispatcher's place in the constructor's method table and
// refuses such an object with TypeError; everything else, an object that is not of the class at all
// included, goes on to the dispatcher. All overloads of a function share one method table.

/// Names the binding layer's dispatcher, which it keeps to its function objects.
struct BindingDispatcher : pybind11::cpp_function {
    using pybind11::cpp_function::dispatcher;
};

/// The dispatcher as a method table holds it.
inline PyCFunction asMethodTableEntry(PyObject* (*function)(PyObject*, PyObject*, PyObject*)) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

/// Refuses an object of the constructor's class that holds no native part of that class. The lookup
/// asks not to throw, and the part that it finds has no value yet before the first construction.
inline void requireOwnNativePart(const function_record& constructor, PyObject* args) {
    if (PyTuple_GET_SIZE(args) == 0) {
        return;
    }
    PyObject* self = PyTuple_GET_ITEM(args, 0);
    auto* cls = reinterpret_cast<PyTypeObject*>(constructor.scope.ptr());
    // An object of the class itself holds its part; one that is not of the class at all gets the
    // binding layer's own message.
    if (Py_TYPE(self) == cls || !PyObject_TypeCheck(self, cls)) {
        return;
    }
    auto* object = reinterpret_cast<instance*>(self);
    if (object->get_value_and_holder(pybind11::detail::get_type_info(cls), false).inst == nullptr) {
        throw pybind11::type_error(className(constructor.scope) + "." + constructor.name + "() cannot initialize a " +
                                   className(pybind11::type::handle_of(self)) + " object");
    }
}

inline PyObject* guardedConstructor(PyObject* record, PyObject* args, PyObject* kwargs) {
    try {
        requireOwnNativePart(*pybind11::reinterpret_borrow<pybind11::capsule>(record).get_pointer<function_record>(),
                             args);
    } catch (...) {
        pybind11::detail::try_translate_exceptions();
        return nullptr;
    }
    return BindingDispatcher::dispatcher(record, args, kwargs);
}

/// Puts the guard in front of the member `name` of `cls` if it is a constructor of the binding layer
/// whose dispatcher is not guarded yet (a further overload of a guarded one, say).
inline void guardConstructor(pybind11::handle cls, const char* name) {
    PyObject* member = PyDict_GetItemString(reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_dict, name);
    pybind11::object function = member == nullptr ? pybind11::object() : bindingFunctionObject(member);
    if (!function || !functionRecord(function)->is_constructor) {
        return;
    }
    PyMethodDef* table = reinterpret_cast<PyCFunctionObject*>(function.ptr())->m_ml;
    if (table->ml_meth == asMethodTableEntry(&guardedConstructor)) {
        return;
    }
    if (table->ml_meth != asMethodTableEntry(&BindingDispatcher::dispatcher)) {
        pybind11::pybind11_fail("guardConstructor: the constructor is not called through the binding layer's dispatcher");
    }
    table->ml_meth = asMethodTableEntry(&guardedConstructor);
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

/// pybind11::class_ whose functions refuse a bad self or argument (see above). Every member that
/// registers something returns this class, so a chain of registrations never falls back to the
/// unchecked ones of the base.
template <class Type, class... Options>
class CheckedClass : public pybind11::class_<Type, Options...> {
    using Base = pybind11::class_<Type, Options...>;

public:
    template <class... Extra>
    CheckedClass(pybind11::handle scope, const char* name, const Extra&... extra) : Base(scope, name, extra...) {
        detail::refuseConvertingUninitialized<Type>();
        detail::guardRegisteredClass(*this);
    }

    /// Methods; also constructors (pybind11::init, factories), pickling and operators, which
    /// register their functions through def(name, ...) of the class that they are given, this one.
    template <class Func, class... Extra>
    CheckedClass& def(const char* name, Func&& f, const Extra&... extra) {
        struct Site;
        Base::def(name, std::forward<Func>(f), InitializedArguments<Site>{}, extra...);
        detail::guardConstructor(*this, name);
        return *this;
    }

    template <class Registration, class... Extra,
              std::enable_if_t<!std::is_convertible_v<Registration, const char*>, int> = 0>
    CheckedClass& def(Registration&& registration, const Extra&... extra) {
        std::forward<Registration>(registration).execute(*this, extra...);
        return *this;
    }

    template <class Func, class... Extra>
    CheckedClass& def_static(const char* name, Func&& f, const Extra&... extra) {
        struct Site;
        Base::def_static(name, std::forward<Func>(f), InitializedArguments<Site>{}, extra...);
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
        struct SetterSite;
        pybind11::cpp_function setter([member](Type& self, const D& value) { self.*member = value; },
                                      pybind11::is_method(*this), pybind11::is_setter(),
                                      InitializedArguments<SetterSite>{});
        Base::def_property(name, memberGetter(member), setter, pybind11::return_value_policy::reference_internal,
                           extra...);
        return *this;
    }

    /// Reads the member as a view that keeps the object alive.
    template <class C, class D, class... Extra>
    CheckedClass& def_readonly(const char* name, const D C::*member, const Extra&... extra) {
        static_assert(std::is_base_of_v<C, Type>, "def_readonly needs a member of the class or of a base");
        Base::def_property_readonly(name, memberGetter(member), pybind11::return_value_policy::reference_internal,
                                    extra...);
        return *this;
    }

private:
    template <class Function, class... Extra>
    static pybind11::cpp_function checked(const Function& f, const Extra&... extra) {
        static_assert(!std::is_base_of_v<pybind11::cpp_function, Function>,
                      "pass the getter or setter itself: a ready cpp_function carries no check");
        struct Site;
        return pybind11::cpp_function(pybind11::method_adaptor<Type>(f), InitializedArguments<Site>{}, extra...);
    }

    template <class C, class D>
    pybind11::cpp_function memberGetter(const D C::*member) {
        struct Site;
        return pybind11::cpp_function([member](const Type& self) -> const D& { return self.*member; },
                                      pybind11::is_method(*this), InitializedArguments<Site>{});
    }
};

/// pybind11::enum_ whose objects, when never initialized, are refused by their own members and by
/// every conversion (see above).
template <class Type>
class CheckedEnum : public pybind11::enum_<Type> {
public:
    template <class... Extra>
    CheckedEnum(pybind11::handle scope, const char* name, const Extra&... extra)
        : pybind11::enum_<Type>(scope, name, extra...) {
        detail::refuseConvertingUninitialized<Type>();
        detail::CheckedEnumerationMembers::install(*this);
        detail::guardRegisteredClass(*this);
    }
};

/// A module (or submodule) whose functions refuse an argument that was never initialized (see
/// above): def registers like pybind11::module_::def.
class CheckedModule : public pybind11::module_ {
public:
    explicit CheckedModule(const pybind11::module_& module) : pybind11::module_(module) {}

    template <class Func, class... Extra>
    CheckedModule& def(const char* name, Func&& f, const Extra&... extra) {
        struct Site;
        pybind11::module_::def(name, std::forward<Func>(f), InitializedArguments<Site>{}, extra...);
        return *this;
    }
};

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
