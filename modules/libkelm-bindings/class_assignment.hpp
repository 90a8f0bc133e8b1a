#pragma once

// All bound classes share one instance layout and one deallocator, so Python's own `__class__`
// lets an object move between any two of them, and its native part is then read as the other
// class's. Each registered class's dictionary holds this `__class__` instead, which allows the
// move only where the native part stays the same: between classes with the same bound classes, in
// the same order (Python subclasses of one bound class, say). Python's own then does the move, with
// its own checks. A class's own `__class__` (its metaclass) is looked up on the metaclass, so it is
// unaffected.

#include <vector>

#include <pybind11/pybind11.h>

#include "libkelm-bindings/bound_objects.hpp"

namespace libkelm::bindings {

namespace detail {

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

}  // namespace detail

}  // namespace libkelm::bindings
