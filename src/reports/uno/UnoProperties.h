/*
 * Builds the sequences of named values that UNO calls take as arguments, from a braced list of
 * name and value pairs.
 */
#pragma once
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Sequence.hxx>

#include <initializer_list>

namespace driftsort {

// Named arguments of loadComponentFromURL, storeToURL and the like.
inline css::beans::PropertyValue Property(const char* name, const css::uno::Any& value)
{
    css::beans::PropertyValue p;
    // The name has to be plain ASCII; the UNO property names used here are.
    p.Name = rtl::OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

inline css::uno::Sequence<css::beans::PropertyValue> Properties(std::initializer_list<css::beans::PropertyValue> list)
{
    css::uno::Sequence<css::beans::PropertyValue> out(static_cast<sal_Int32>(list.size()));
    auto* p = out.getArray();
    for (const auto& v : list)
        *p++ = v;
    return out;
}

}  // namespace driftsort
