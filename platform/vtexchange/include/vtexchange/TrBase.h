// The exchange library's transfer objects: what an import hands to its
// importer and what an export receives. Every transfer object carries its
// type (GetTypeId, compared with a class's GetClassTypeId; IsKindOf also
// accepts derived classes) and a list of named attribute values.
//
// Growing the library: a new transfer class derives from TrBase (or another
// transfer class), declares VTIO_DECLARE_TRANSFER_TYPE in its body and
// implements it with VTIO_IMPLEMENT_TRANSFER_TYPE(Class, Base) in one
// source file of the library.
#pragma once

#include <commonlib/ParamList.h>

namespace vtio {

struct TrTypeInfo {
    const char* name;        // the class name
    const TrTypeInfo* base;  // null for TrBase
};
using TrTypeId = const TrTypeInfo*;

// True when the type is the base type or derives from it.
bool IsTypeOf(TrTypeId type, TrTypeId base);

#define VTIO_DECLARE_TRANSFER_TYPE()         \
public:                                      \
    static ::vtio::TrTypeId GetClassTypeId(); \
    ::vtio::TrTypeId GetTypeId() const override;

#define VTIO_IMPLEMENT_TRANSFER_TYPE(Class, Base)                                   \
    ::vtio::TrTypeId Class::GetClassTypeId()                                        \
    {                                                                               \
        static const ::vtio::TrTypeInfo info{#Class, Base::GetClassTypeId()};       \
        return &info;                                                               \
    }                                                                               \
    ::vtio::TrTypeId Class::GetTypeId() const { return GetClassTypeId(); }

class TrBase {
public:
    TrBase() = default;
    TrBase(const TrBase&) = default;
    TrBase& operator=(const TrBase&) = default;
    virtual ~TrBase();

    static TrTypeId GetClassTypeId();
    virtual TrTypeId GetTypeId() const;
    const char* GetClassName() const { return GetTypeId()->name; }
    // This object is of the class or of a class derived from it.
    template <class T>
    bool IsKindOf() const
    {
        return IsTypeOf(GetTypeId(), T::GetClassTypeId());
    }

    // Named values that come with the object (the fields of a feature).
    shr::CParamList& GetAttributes() { return m_attributes; }
    const shr::CParamList& GetAttributes() const { return m_attributes; }

private:
    shr::CParamList m_attributes;
};

}  // namespace vtio
