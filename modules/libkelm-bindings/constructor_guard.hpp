#pragma once

// The binding layer's dispatcher of a constructor (`__init__`, or `__setstate__`) looks up the
// object's native part of the constructor's class before its own exception handling begins. An object
// of a bound class derived from that class holds only its own class's native part, so a base class's
// constructor called on it (by Python code, through `super()` past the derived class, or by copyreg,
// which calls the base that a pickle names) throws a C++ exception through the interpreter's C code,
// and the process aborts. The guard takes the dispatcher's place in the constructor's method table and
// refuses such an object with TypeError; everything else, an object that is not of the class at all
// included, goes on to the dispatcher. All overloads of a function share one method table.

#include <pybind11/pybind11.h>

#include "libkelm-bindings/bound_objects.hpp"

namespace libkelm::bindings {

namespace detail {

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

/// Puts the guard in front of the dispatcher of the member `name` of `cls`, if that is a constructor of
/// the binding layer. A further overload joins the function object of the first, guarded already.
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
        pybind11::pybind11_fail("guardConstructor: the constructor is not called through the binding layer's "
                                "dispatcher");
    }
    table->ml_meth = asMethodTableEntry(&guardedConstructor);
}

}  // namespace detail

}  // namespace libkelm::bindings
