#pragma once

// The first registration in the process, whichever module makes it, guards the common base of all
// bound classes (see detail::guardBoundObjectBase): calling it, or a Python class derived from it
// alone, raises TypeError instead of throwing a C++ exception through the interpreter.
//
// The binding layer gives only the common base a `__new__` (its tp_new slot), which every class below
// it inherits, and makes there the storage of the bound classes that the object's class derives
// from. A class that derives from none (the base itself, a Python class derived from it alone) makes
// it throw a C++ exception out of the slot, through the interpreter's C code: the process aborts, or,
// when a bound function catches it, the interpreter goes on corrupted. copyreg calls the base so
// (object.__reduce__ goes there). The guard raises TypeError instead, and never lets a C++ exception
// out of the slot.

#include <unordered_set>

#include <pybind11/pybind11.h>

#include "libkelm-bindings/bound_objects.hpp"

namespace libkelm::bindings {

namespace detail {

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

}  // namespace detail

}  // namespace libkelm::bindings
