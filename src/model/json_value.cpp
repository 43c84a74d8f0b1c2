/*
 * Implements the two-word JSON value. The head word holds a shared name pointer with the kind in
 * its low three bits, and the payload holds a scalar or points at children. Containers keep their
 * children in TJSONBlock arrays: a single block sits directly in the payload, and once a second
 * block is needed the payload points at a TJSONBlockList tagged with kBlockListFlag. Copies
 * rebuild all children into one block sized to the total, moves hand the payload over, and
 * destroyContent frees blocks before their list. All scalar reads go through readScalar.
 */
#include "model/json_value.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "common/cp1252_literal.h"
#include "common/encoding.h"
#include "model/json_node_storage.h"
#include "model/json_number_text.h"

using namespace json_storage;

namespace {

// Allocates the header and room for capacity values in one piece. The values are not constructed
// here: count records how many have been placed with placement new.
TJSONBlock* newBlock(std::uint32_t capacity)
{
    auto* block = static_cast<TJSONBlock*>(allocate(sizeof(TJSONBlock) + std::size_t{capacity} * sizeof(TJSONValue)));
    block->count = 0;
    block->capacity = capacity;
    return block;
}

// A zero payload means no children. With kBlockListFlag set, the list carries the total over all
// its blocks; otherwise the single block's count is the total.
std::uint32_t childCount(std::uint64_t payload)
{
    if (payload == 0)
        return 0;
    if (payload & kBlockListFlag)
        return reinterpret_cast<TJSONBlockList*>(payload & ~kBlockListFlag)->count;
    return reinterpret_cast<TJSONBlock*>(payload)->count;
}

// Walks the blocks in the order forEachBlock visits them, subtracting each block's count from
// index until it falls inside one. For example, with blocks holding 8 and 16 children, index 10
// lands on item 2 of the second block. Returns nullptr when index is past the last child.
TJSONValue* childAt(std::uint64_t payload, std::size_t index)
{
    TJSONValue* found = nullptr;
    forEachBlock(payload, [&](TJSONBlock& block) {
        if (found)
            return;
        if (index < block.count)
            found = block.items() + index;
        else
            index -= block.count;
    });
    return found;
}

bool isContainer(TJSONKind kind)
{
    return kind == TJSONKind::Object || kind == TJSONKind::Array;
}

// The kind of a value as the messages name it.
const char* kindWord(TJSONKind kind)
{
    switch (kind) {
    case TJSONKind::Empty:
        return "leer";
    case TJSONKind::Null:
        return "null";
    case TJSONKind::Text:
        return "Text";
    case TJSONKind::Number:
        return "Zahl";
    case TJSONKind::Boolean:
        return "Wahrheitswert";
    case TJSONKind::Object:
        return "Objekt";
    case TJSONKind::Array:
        return "Liste";
    }
    return "unbekannt";
}

// Builds the German message naming the value's key and both kinds. operator[] also embeds it in
// its own message.
std::string conversionText(const std::string& name, TJSONKind from, TJSONKind to)
{
    return "Der Wert \"" + name + "\" (" + kindWord(from) + ") kann nicht als " + kindWord(to) + " gelesen werden.";
}

[[noreturn]] void raiseConversion(const std::string& name, TJSONKind from, TJSONKind to)
{
    throw EJSONError(conversionText(name, from, to));
}

// The one reading of a scalar, shared by asText, asNumber, asInteger and asBoolean: a text, a number or a boolean
// goes to its own reader, an empty or null value gives T{} (empty text, 0, false), and an object or a list raises
// the conversion error toward wanted.
template <class T, class OnText, class OnNumber, class OnBoolean>
T readScalar(const TJSONValue& value, std::uint64_t payload, TJSONKind wanted, OnText onText, OnNumber onNumber,
             OnBoolean onBoolean)
{
    switch (value.kind()) {
    case TJSONKind::Text:
        return onText();
    case TJSONKind::Number:
        return onNumber(std::bit_cast<double>(payload));
    case TJSONKind::Boolean:
        return onBoolean(payload != 0);
    case TJSONKind::Empty:
    case TJSONKind::Null:
        return T{};
    case TJSONKind::Object:
    case TJSONKind::Array:
        break;
    }
    // Only objects and arrays reach this point. raiseConversion never returns, so no value is
    // needed after it.
    raiseConversion(value.name(), value.kind(), wanted);
}

} // namespace

const char* jsonKindName(TJSONKind kind)
{
    switch (kind) {
    case TJSONKind::Empty:
        return "empty";
    case TJSONKind::Null:
        return "null";
    case TJSONKind::Text:
        return "text";
    case TJSONKind::Number:
        return "number";
    case TJSONKind::Boolean:
        return "boolean";
    case TJSONKind::Object:
        return "object";
    case TJSONKind::Array:
        return "array";
    }
    return "unknown";
}

double memberNumber(const TJSONValue& object, std::string_view key)
{
    const TJSONValue* value = object.find(key);
    return value ? value->asNumber() : 0.0;
}

std::string memberText(const TJSONValue& object, std::string_view key)
{
    const TJSONValue* value = object.find(key);
    return value ? value->asText() : std::string();
}

// An empty name leaves m_head at zero, so roots and elements own no name block and start as Empty.
TJSONValue::TJSONValue(std::string_view name)
{
    if (!name.empty())
        m_head = reinterpret_cast<std::uintptr_t>(newName(name));
}

// The name is shared by taking a reference on it. If copyContent throws, the children built so far
// are freed and the reference is dropped before rethrowing, because no destructor runs for a
// throwing constructor.
TJSONValue::TJSONValue(const TJSONValue& other) : m_head(other.m_head)
{
    retainName(nameOf(m_head));
    try {
        copyContent(other);
    } catch (...) {
        destroyContent();
        releaseName(nameOf(m_head));
        throw;
    }
}

void TJSONValue::copyContent(const TJSONValue& other)
{
    switch (other.kind()) {
    case TJSONKind::Text:
        m_payload = 0;
        setKind(TJSONKind::Empty); // a failed copy leaves nothing to free
        setTextContent(other.textView());
        setKind(TJSONKind::Text);
        break;
    case TJSONKind::Object:
    case TJSONKind::Array: {
        // The copy gathers every child of other, across however many blocks, into one block of
        // exactly count places, so a fresh copy never starts with a block list.
        const std::uint32_t count = childCount(other.m_payload);
        m_payload = 0;
        // The kind bits came along with m_head in the constructor, so an empty container needs
        // only the zero payload.
        if (count == 0)
            break;
        const TJSONKind kind = other.kind();
        setKind(TJSONKind::Empty);
        TJSONBlock* block = newBlock(count);
        m_payload = reinterpret_cast<std::uint64_t>(block);
        setKind(kind); // from here on the children built so far are freed with this value
        forEachBlock(other.m_payload, [&](TJSONBlock& from) {
            for (std::uint32_t i = 0; i < from.count; ++i) {
                // Each child is built in place and counted only afterwards. If a nested copy
                // throws, count then covers just the finished children that destroyContent must
                // free.
                new (block->items() + block->count) TJSONValue(from.items()[i]);
                ++block->count;
            }
        });
        break;
    }
    default:
        // Numbers, booleans, null and empty values live wholly in the payload bits, so copying the
        // word is the whole copy.
        m_payload = other.m_payload;
        break;
    }
}

// Takes both words, name included, and leaves other as a nameless Empty value whose destructor
// frees nothing.
TJSONValue::TJSONValue(TJSONValue&& other) noexcept : m_head(other.m_head), m_payload(other.m_payload)
{
    other.m_head = 0;
    other.m_payload = 0;
}

TJSONValue::~TJSONValue()
{
    destroyContent();
    releaseName(nameOf(m_head));
}

TJSONValue& TJSONValue::operator=(const TJSONValue& other)
{
    if (this != &other) {
        TJSONValue copy(other); // built first: other may be a descendant of this value
        *this = std::move(copy);
    }
    return *this;
}

TJSONValue& TJSONValue::operator=(TJSONValue&& other) noexcept
{
    // takeContent moves only kind and payload, so this value keeps its own name and other keeps
    // its name while being left Empty.
    if (this != &other)
        takeContent(other);
    return *this;
}

void TJSONValue::takeContent(TJSONValue& other) noexcept
{
    // other may live among this value's descendants: its content is taken before this content is freed.
    const TJSONKind kind = other.kind();
    const std::uint64_t payload = other.m_payload;
    // Emptying other first matters when other lies inside this tree: destroyContent then destroys
    // it as an Empty husk instead of freeing the content now held here.
    other.setKind(TJSONKind::Empty);
    other.m_payload = 0;
    destroyContent();
    setKind(kind);
    m_payload = payload;
}

void TJSONValue::destroyContent() noexcept
{
    switch (kind()) {
    case TJSONKind::Text:
        // Texts of up to seven bytes sit inline in the payload, marked by kInlineFlag, and have
        // nothing to free.
        if ((m_payload & kInlineFlag) == 0)
            std::free(reinterpret_cast<void*>(m_payload));
        break;
    case TJSONKind::Object:
    case TJSONKind::Array: {
        // Each child is destroyed before its block is freed, and each child frees its own subtree.
        // A block list is freed only after the blocks it points to.
        forEachBlock(m_payload, [](TJSONBlock& block) {
            for (std::uint32_t i = 0; i < block.count; ++i)
                block.items()[i].~TJSONValue();
            std::free(&block);
        });
        if (m_payload & kBlockListFlag)
            std::free(reinterpret_cast<void*>(m_payload & ~kBlockListFlag));
        break;
    }
    default:
        break;
    }
}

std::string TJSONValue::name() const
{
    return std::string(nameView());
}

TJSONValue& TJSONValue::appendChild(std::string_view name)
{
    // Children never move: a full block stays as it is and the next one goes into a new, larger block.
    TJSONBlock* last = nullptr;
    std::uint32_t total = 0;
    // There are three shapes. With no children, a first block is made. A list names its last block
    // and keeps the total. A single block is both the last block and the total.
    if (m_payload == 0) {
        m_payload = reinterpret_cast<std::uint64_t>(newBlock(kFirstBlockCapacity));
        last = reinterpret_cast<TJSONBlock*>(m_payload);
    } else if (m_payload & kBlockListFlag) {
        auto* list = reinterpret_cast<TJSONBlockList*>(m_payload & ~kBlockListFlag);
        total = list->count;
        last = list->list()[list->blocks - 1];
    } else {
        last = reinterpret_cast<TJSONBlock*>(m_payload);
        total = last->count;
    }
    // The count fields are 32-bit, so the total is capped at the uint32 maximum before anything
    // grows.
    if (total == std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("JSON container too large");
    if (last->count == last->capacity) {
        auto* list =
            (m_payload & kBlockListFlag) ? reinterpret_cast<TJSONBlockList*>(m_payload & ~kBlockListFlag) : nullptr;
        const std::uint32_t blocks = list ? list->blocks : 1;
        // The list of block pointers doubles when full: a single block becomes a list with room
        // for two pointers, then four, and so on.
        if (!list || list->blocks == list->room) {
            const std::uint32_t room = blocks * 2;
            auto* grown = static_cast<TJSONBlockList*>(allocate(sizeof(TJSONBlockList) + room * sizeof(TJSONBlock*)));
            grown->count = total;
            grown->blocks = blocks;
            grown->room = room;
            grown->unused = 0;
            if (list) {
                std::memcpy(grown->list(), list->list(), blocks * sizeof(TJSONBlock*));
                std::free(list);
            } else {
                grown->list()[0] = last;
            }
            list = grown;
            m_payload = reinterpret_cast<std::uint64_t>(list) | kBlockListFlag;
        }
        // Each new block gets as many places as there are children so far, at least
        // kFirstBlockCapacity and at most 2^20, so total room roughly doubles. For example, with
        // 24 children the next block takes max(kFirstBlockCapacity, 24) places.
        last = newBlock(std::max(kFirstBlockCapacity, std::min<std::uint32_t>(total, 1u << 20)));
        list->list()[list->blocks++] = last;
    }
    TJSONValue* child = new (last->items() + last->count) TJSONValue(name);
    ++last->count;
    // A single block's count already is the total, but a list keeps its own total, which must be
    // raised as well.
    if (m_payload & kBlockListFlag)
        ++reinterpret_cast<TJSONBlockList*>(m_payload & ~kBlockListFlag)->count;
    return *child;
}

std::size_t TJSONValue::count() const
{
    return isContainer(kind()) ? childCount(m_payload) : 0;
}

TJSONValue& TJSONValue::child(std::size_t index)
{
    TJSONValue* child = isContainer(kind()) ? childAt(m_payload, index) : nullptr;
    if (!child)
        throw std::out_of_range("JSON child index out of range");
    return *child;
}

const TJSONValue& TJSONValue::child(std::size_t index) const
{
    return const_cast<TJSONValue&>(*this).child(index);
}

TJSONValue& TJSONValue::operator[](std::string_view key)
{
    // An Empty value becomes an object before the kind check, so indexing an unset value builds
    // the structure.
    if (kind() == TJSONKind::Empty)
        setKind(TJSONKind::Object);
    if (kind() != TJSONKind::Object)
        throw EJSONError("Der Schlüssel \""_cp1252 + std::string(key) +
                         "\" kann nicht nachgeschlagen werden: " + conversionText(name(), kind(), TJSONKind::Object));
    if (TJSONValue* found = find(key))
        return *found;
    // The key is stored as given; later lookups that differ only in ASCII case find this same
    // member.
    return appendChild(key);
}

const TJSONValue* TJSONValue::find(std::string_view key) const
{
    if (kind() != TJSONKind::Object)
        return nullptr;
    // Most members differ from the key in length or first letter; only the others are compared whole.
    const auto folded = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; };
    // An empty key has no first letter to compare, so only the length test applies and it matches
    // members with empty names.
    const char first = key.empty() ? '\0' : folded(key.front());
    const TJSONValue* found = nullptr;
    forEachBlock(m_payload, [&](TJSONBlock& block) {
        for (std::uint32_t i = 0; i < block.count && !found; ++i) {
            const std::string_view name = block.items()[i].nameView();
            if (name.size() == key.size() && (key.empty() || folded(name.front()) == first) && sameTextAscii(name, key))
                found = block.items() + i;
        }
    });
    return found;
}

TJSONValue* TJSONValue::find(std::string_view key)
{
    return const_cast<TJSONValue*>(static_cast<const TJSONValue&>(*this).find(key));
}

bool TJSONValue::remove(std::string_view key)
{
    if (kind() != TJSONKind::Object)
        return false;
    bool removed = false;
    forEachBlock(m_payload, [&](TJSONBlock& block) {
        for (std::uint32_t i = 0; i < block.count && !removed; ++i) {
            if (!sameTextAscii(block.items()[i].nameView(), key))
                continue;
            // The members behind it in its block move up one place.
            TJSONValue* items = block.items();
            for (std::uint32_t k = i; k + 1 < block.count; ++k) {
                // Each shift goes through a temporary because the slot is destroyed and rebuilt
                // with placement new. The moves are noexcept, so the shift runs to its end.
                TJSONValue moved(std::move(items[k + 1]));
                items[k].~TJSONValue();
                new (items + k) TJSONValue(std::move(moved));
            }
            items[block.count - 1].~TJSONValue();
            --block.count;
            removed = true;
        }
    });
    // Only the first matching member is removed. A block emptied this way stays in place, and a
    // list's own total drops as well.
    if (removed && (m_payload & kBlockListFlag))
        --reinterpret_cast<TJSONBlockList*>(m_payload & ~kBlockListFlag)->count;
    return removed;
}

TJSONValue& TJSONValue::item(std::size_t index)
{
    // An Empty value becomes an array before the const overload checks the index. Because a new
    // array has count 0, any index still raises.
    if (kind() == TJSONKind::Empty)
        setKind(TJSONKind::Array);
    return const_cast<TJSONValue&>(static_cast<const TJSONValue&>(*this).item(index));
}

const TJSONValue& TJSONValue::item(std::size_t index) const
{
    // Empty passes this test only on the const path, where it then fails as out of range, since
    // count() is 0 for it.
    if (kind() != TJSONKind::Array && kind() != TJSONKind::Empty)
        raiseConversion(name(), kind(), TJSONKind::Array);
    const std::size_t count = this->count();
    if (index >= count)
        throw EJSONError("Eintrag " + std::to_string(index) + " fehlt in der Liste \"" + name() + "\" mit " +
                         std::to_string(count) + " Einträgen."_cp1252);
    return *childAt(m_payload, index);
}

TJSONValue& TJSONValue::add()
{
    // asArray raises for scalars before any child is appended. Elements get no name.
    asArray();
    return appendChild({});
}

std::string TJSONValue::asText() const
{
    return readScalar<std::string>(
        *this, m_payload, TJSONKind::Text, [this] { return std::string(textView()); },
        [](double number) { return numberToText(number); },
        [](bool value) { return std::string(value ? "true" : "false"); });
}

double TJSONValue::asNumber() const
{
    return readScalar<double>(
        *this, m_payload, TJSONKind::Number,
        [this] {
            double value = 0;
            // Text that textToNumber does not accept reads as 0.
            return textToNumber(textView(), value) ? value : 0;
        },
        [](double number) { return number; }, [](bool value) { return value ? 1.0 : 0.0; });
}

std::int64_t TJSONValue::asInteger() const
{
    return readScalar<std::int64_t>(
        *this, m_payload, TJSONKind::Number,
        [this] {
            std::int64_t value = 0;
            return textToInteger(textView(), value) ? value : 0;
        },
        [](double number) -> std::int64_t {
            // Truncation toward zero; values beyond the range of the type are held at its limits.
            if (std::isnan(number))
                return 0;
            constexpr double kLimit = 9223372036854775808.0; // 2^63
            // 2^63 itself is already out of range. For example, 1e19 gives the maximum and -1e19
            // the minimum, while -2^63 is exactly representable and converts directly; 2.7 gives 2
            // and -2.7 gives -2.
            if (number >= kLimit)
                return std::numeric_limits<std::int64_t>::max();
            if (number < -kLimit)
                return std::numeric_limits<std::int64_t>::min();
            return static_cast<std::int64_t>(number);
        },
        [](bool value) -> std::int64_t { return value ? 1 : 0; });
}

bool TJSONValue::asBoolean() const
{
    // Text is true only when it reads "true", ignoring ASCII case. Any nonzero number is true, and
    // so is NaN, since NaN compares unequal to 0.
    return readScalar<bool>(
        *this, m_payload, TJSONKind::Boolean, [this] { return sameTextAscii(textView(), "true"); },
        [](double number) { return number != 0; }, [](bool value) { return value; });
}

TJSONValue& TJSONValue::asObject()
{
    if (kind() == TJSONKind::Empty)
        setKind(TJSONKind::Object);
    if (kind() != TJSONKind::Object)
        raiseConversion(name(), kind(), TJSONKind::Object);
    return *this;
}

TJSONValue& TJSONValue::asArray()
{
    if (kind() == TJSONKind::Empty)
        setKind(TJSONKind::Array);
    if (kind() != TJSONKind::Array)
        raiseConversion(name(), kind(), TJSONKind::Array);
    return *this;
}

void TJSONValue::setText(std::string text)
{
    // text arrives as its own string, so clearing this value's old text first cannot disturb it.
    clear();
    setTextContent(text);
    setKind(TJSONKind::Text);
}

void TJSONValue::setNumber(double number)
{
    clear();
    m_payload = std::bit_cast<std::uint64_t>(number);
    setKind(TJSONKind::Number);
}

void TJSONValue::setInteger(std::int64_t number)
{
    // The integer is stored as a double, so integers beyond 2^53 lose their lowest bits; for
    // example, 2^53+1 reads back as 2^53.
    setNumber(static_cast<double>(number));
}

void TJSONValue::setBoolean(bool value)
{
    clear();
    m_payload = value ? 1 : 0;
    setKind(TJSONKind::Boolean);
}

void TJSONValue::setNull()
{
    clear();
    setKind(TJSONKind::Null);
}

void TJSONValue::clear()
{
    destroyContent();
    setKind(TJSONKind::Empty);
    // The payload is zeroed because destroyContent leaves it stale. Empty kind with a zero payload
    // is the state the constructors produce.
    m_payload = 0;
}
