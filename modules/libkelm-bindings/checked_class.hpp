#pragma once

// The registrations that every module's bindings use in place of pybind11::class_, pybind11::enum_
// and pybind11::module_::def: CheckedClass, CheckedEnum and CheckedModule. Each guard that they put on
// what they register has its header beside this one:
// - checked_arguments.hpp: a function refuses None, or an object that `__new__` alone made, as self,
//   and such an object as an argument; no conversion takes it;
// - object_base_guard.hpp: the common base of all bound classes, guarded by the first registration in
//   the process, makes no object;
// - pickling.hpp: every class and enumeration pickles at protocols 0 and 1 as at protocol 2;
// - class_assignment.hpp: assigning `__class__` is refused where the object's native part would be
//   read as another class's;
// - constructor_guard.hpp: a class's constructor refuses an object that holds no native part of that
//   class, one of a bound class derived from it.

#include <type_traits>
#include <utility>

#include <pybind11/pybind11.h>

#include "libkelm-bindings/checked_arguments.hpp"
#include "libkelm-bindings/class_assignment.hpp"
#include "libkelm-bindings/constructor_guard.hpp"
#include "libkelm-bindings/object_base_guard.hpp"
#include "libkelm-bindings/pickling.hpp"

namespace libkelm::bindings {

namespace detail {

/// What every registration does to its class, whatever kind it is.
inline void guardRegisteredClass(pybind11::handle cls) {
    guardBoundObjectBase();
    guardClassAssignment(cls);
    pickleAsOfProtocol2(cls);
}

}  // namespace detail

/// pybind11::class_ whose functions refuse a bad self or argument (see checked_arguments.hpp), and
/// whose constructors refuse an object that holds no native part of their class (see
/// constructor_guard.hpp). Every member that registers something returns this class, so a chain of
/// registrations never falls back to the unchecked ones of the base.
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
/// every conversion (see checked_arguments.hpp).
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
/// checked_arguments.hpp): def registers like pybind11::module_::def.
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
