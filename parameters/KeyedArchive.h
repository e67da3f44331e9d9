// A small keyed archive for the records that archive themselves (editor states, line points): a
// tree of numbers (64-bit or 32-bit floats), data blocks, texts, lists, dictionaries and objects
// (a class name with keyed fields), written as tagged little-endian binary. Decoding checks every
// length against the bytes that remain and limits the nesting depth, so damaged or hostile data
// gives no archive rather than a crash.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace parameters::archive {

struct Value {
    enum class Type : std::uint8_t { Double, Float, Data, Text, List, Dictionary, Object };

    Type type = Type::Double;
    double number = 0;                     // Double and Float (a Float holds a value exact in 32 bits)
    std::vector<std::uint8_t> data;        // Data
    std::string text;                      // Text; the class name of an Object
    std::vector<Value> items;              // List
    std::map<std::string, Value> entries;  // Dictionary; the fields of an Object

    static Value ofDouble(double v);
    static Value ofFloat(float v);
    static Value ofData(std::vector<std::uint8_t> bytes);
    static Value ofText(std::string text);
    static Value ofList(std::vector<Value> items);
    static Value ofDictionary(std::map<std::string, Value> entries);
    static Value ofObject(std::string className, std::map<std::string, Value> fields);

    bool isNumber() const { return type == Type::Double || type == Type::Float; }
    // The entry (Dictionary or Object) under the key, or null.
    const Value* find(const std::string& key) const;

    bool operator==(const Value&) const = default;
};

std::vector<std::uint8_t> encode(const Value& root);
// Empty for anything that is not a whole, well-formed archive.
std::optional<Value> decode(std::span<const std::uint8_t> bytes);

}  // namespace parameters::archive
