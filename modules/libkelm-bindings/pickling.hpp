#pragma once

// Every class and enumeration that CheckedClass and CheckedEnum register pickles at protocols 0 and 1
// as at protocol 2 (see detail::reduceAsOfProtocol2).

#include <pybind11/pybind11.h>

namespace libkelm::bindings {

namespace detail {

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

}  // namespace detail

}  // namespace libkelm::bindings
