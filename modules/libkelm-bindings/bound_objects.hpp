#pragma once

// What the guards of the registrations read of the binding layer: whether an object's native part
// was made, the common base of all bound classes, a class's name, and the function record behind a
// member of a class.

#include <string>

#include <pybind11/pybind11.h>

namespace libkelm::bindings {

namespace detail {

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

}  // namespace detail

}  // namespace libkelm::bindings
