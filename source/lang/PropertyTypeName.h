#pragma once

#include <string>
#include <vector>

namespace lang {

// The fixed name of a property value type: the type name of its records, the key of
// the handler registry and of the JSON converters. Other areas specialise it for
// their own value types; a type without a name cannot be a property's type.
template <class T>
struct PropertyTypeName;

template <>
struct PropertyTypeName<bool>
{
    static constexpr const char* value = "bool";
};
template <>
struct PropertyTypeName<char>
{
    static constexpr const char* value = "char";
};
template <>
struct PropertyTypeName<signed char>
{
    static constexpr const char* value = "signed char";
};
template <>
struct PropertyTypeName<unsigned char>
{
    static constexpr const char* value = "unsigned char";
};
template <>
struct PropertyTypeName<short>
{
    static constexpr const char* value = "short";
};
template <>
struct PropertyTypeName<unsigned short>
{
    static constexpr const char* value = "unsigned short";
};
template <>
struct PropertyTypeName<int>
{
    static constexpr const char* value = "int";
};
template <>
struct PropertyTypeName<unsigned int>
{
    static constexpr const char* value = "unsigned int";
};
template <>
struct PropertyTypeName<long>
{
    static constexpr const char* value = "long";
};
template <>
struct PropertyTypeName<unsigned long>
{
    static constexpr const char* value = "unsigned long";
};
template <>
struct PropertyTypeName<long long>
{
    static constexpr const char* value = "long long";
};
template <>
struct PropertyTypeName<unsigned long long>
{
    static constexpr const char* value = "unsigned long long";
};
template <>
struct PropertyTypeName<float>
{
    static constexpr const char* value = "float";
};
template <>
struct PropertyTypeName<double>
{
    static constexpr const char* value = "double";
};
template <>
struct PropertyTypeName<long double>
{
    static constexpr const char* value = "long double";
};
template <>
struct PropertyTypeName<std::string>
{
    static constexpr const char* value = "std::string";
};
template <>
struct PropertyTypeName<std::vector<std::string>>
{
    static constexpr const char* value = "std::vector<std::string>";
};

} // namespace lang
