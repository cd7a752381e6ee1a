#pragma once
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtimes/toml/Arena.hpp"
#include "runtimes/toml/TextStore.hpp"

// A lossless tree of a TOML 1.0 document. The physical layer keeps every byte (lines,
// keys with the space around their dots, values as written, comments), so printing gives
// the input back; the logical layer (`Model`) is built over it to check the document's
// table rules and to find, insert and remove entries by dotted key. The tree holds views
// into one copy of the text (its `TextStore`); lines and headers keep where they were
// written, so printing copies untouched lines as they stand and lays out only edited ones.
namespace quillfen::runtimes::toml {

// A key has at most this many parts, and arrays and inline tables nest at most this deep.
constexpr size_t kMaxKeyParts = 256;

class SyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Array;
struct InlineTable;

struct Value {
    enum class Kind : uint8_t { String, Integer, Float, Boolean, OffsetDateTime, LocalDateTime, LocalDate, LocalTime, Array, InlineTable };
    Kind kind = Kind::Boolean;
    bool boolean = false;
    std::string_view token; // as written
    std::string_view text;  // String: the decoded text
    union {
        int64_t integer = 0; // Integer
        double number;       // Float
    };
    // The items and entries of a value from parseValue. A document's arrays and inline
    // tables keep none (they are at times most of a file): parseValue(token) reads them
    // when needed, and buildModel does for the inline tables a walk enters.
    std::unique_ptr<Array> array;
    std::unique_ptr<InlineTable> table;
    // A value parsed on its own (parseValue) keeps its text; it travels with the value.
    std::unique_ptr<edit::TextStore> store;
};

struct KeyPart {
    std::string_view before; // white space before the name
    std::string_view token;  // bare, "basic" or 'literal'
    std::string_view name;   // decoded
    std::string_view after;
};

// The parts of a key. Nearly every key has one, which is kept in place: a vector of its
// own was an allocation for each line of a large file.
class KeyParts {
public:
    using value_type = KeyPart;
    using iterator = KeyPart*;
    using const_iterator = const KeyPart*;

    KeyParts() = default;
    KeyParts(const KeyParts& other) { assign(other.begin(), other.end()); }
    KeyParts(KeyParts&& other) noexcept
        : one_(other.one_), many_(std::move(other.many_)), size_(other.size_), capacity_(other.capacity_) {
        other.size_ = 0;
        other.capacity_ = 1;
    }
    KeyParts& operator=(const KeyParts& other) {
        if (this != &other) {
            assign(other.begin(), other.end());
        }
        return *this;
    }
    KeyParts& operator=(KeyParts&& other) noexcept {
        one_ = other.one_;
        many_ = std::move(other.many_);
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.size_ = 0;
        other.capacity_ = 1;
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    KeyPart* data() { return many_ ? many_.get() : &one_; }
    const KeyPart* data() const { return many_ ? many_.get() : &one_; }
    iterator begin() { return data(); }
    iterator end() { return data() + size_; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }
    KeyPart& operator[](size_t i) { return data()[i]; }
    const KeyPart& operator[](size_t i) const { return data()[i]; }
    KeyPart& front() { return data()[0]; }
    const KeyPart& front() const { return data()[0]; }
    KeyPart& back() { return data()[size_ - 1]; }
    const KeyPart& back() const { return data()[size_ - 1]; }

    void push_back(const KeyPart& part) {
        if (size_ == capacity_) {
            grow(2 * static_cast<size_t>(capacity_));
        }
        data()[size_++] = part;
    }
    template <typename It> void assign(It first, It last) {
        const auto n = static_cast<size_t>(std::distance(first, last));
        size_ = 0;
        if (n > capacity_) {
            grow(n);
        }
        std::copy(first, last, data());
        size_ = static_cast<uint32_t>(n);
    }
    void clear() { size_ = 0; }

private:
    void grow(size_t capacity) {
        auto more = std::make_unique<KeyPart[]>(capacity);
        std::copy(begin(), end(), more.get());
        many_ = std::move(more);
        capacity_ = static_cast<uint32_t>(capacity);
    }

    KeyPart one_;
    std::unique_ptr<KeyPart[]> many_;
    uint32_t size_ = 0;
    uint32_t capacity_ = 1;
};

struct Key {
    KeyParts parts; // joined by "."
};

struct ArrayItem {
    std::string_view leading; // white space, line breaks and comments
    Value value;
    std::string_view beforeComma;
    bool comma = false;
};

struct Array {
    std::vector<ArrayItem> items;
    std::string_view trailing;
};

struct InlineEntry {
    Key key;
    std::string_view afterEquals;
    Value value;
    std::string_view beforeComma;
    bool comma = false;
};

struct InlineTable {
    std::vector<InlineEntry> entries;
    std::string_view trailing;
};

struct KeyValue {
    Key key; // the first part's `before` is the line's indentation
    std::string_view afterEquals;
    Value value;
};

// One line: a key/value pair, or only white space and a comment.
struct Line {
    KeyValue* pair = nullptr; // in the document's `pairs`
    std::string_view comment; // white space and "#..." after the value, or all of a trivia line before its break
    std::string_view newline; // "\n", "\r\n", or "" for a last line without one
    std::string_view written; // the whole line as parsed; empty once an edit changed it
};

struct Header {
    std::string_view indent;
    bool arrayOfTables = false;
    Key key;
    std::string_view comment;
    std::string_view newline;
    std::string_view written; // as for a line
};

struct Section {
    std::vector<Line> leading; // comment lines right above the header travel with it
    Header header;
    std::vector<Line> lines;
};

struct Document {
    std::unique_ptr<edit::TextStore> store;
    // The pairs of all lines, where they stay put while lines move.
    edit::Arena<KeyValue> pairs;
    std::vector<Line> root;
    std::vector<Section> sections;
};

Document parse(std::string_view text);
// The same, taking the text over instead of copying it.
Document parse(std::unique_ptr<edit::TextStore> text);
// One value with nothing around it, for new entries.
Value parseValue(std::string_view text);
std::string print(const Document& document);
// The same text as the runs it is made of, views into the document (and into constant
// text), to be written without being copied.
std::vector<std::string_view> printRuns(const Document& document);
std::string print(const Value& value);
std::string printKey(const Key& key);

// A key written as TOML: bare when it can be, else a basic string.
std::string formatKey(std::string_view name);
// Text as a TOML basic string, quotes included.
std::string quoteBasic(std::string_view text);

// Where a value is written: a line of the root (section -1) or of a section, or an entry
// of an inline table.
struct Place {
    int32_t section = -1;
    uint32_t line = 0;
    uint32_t entry = 0;
    InlineTable* inlineTable = nullptr;
};

// A place or none, in the size of a place (a section no place has marks none): every
// value of a model has one.
class OptionalPlace {
public:
    OptionalPlace() = default;
    OptionalPlace(std::nullopt_t) {}
    OptionalPlace(const Place& place) : place_(place) {}

    bool has_value() const { return place_.section != kNone; }
    explicit operator bool() const { return has_value(); }
    Place& operator*() { return place_; }
    const Place& operator*() const { return place_; }
    Place* operator->() { return &place_; }
    const Place* operator->() const { return &place_; }

private:
    static constexpr int32_t kNone = INT32_MIN;
    Place place_{.section = kNone};
};

// Where the dotted keys that made a table are written, and how deep the table is in them.
struct DottedKeys {
    int section = -1;
    InlineTable* inlineTable = nullptr;
    size_t lastLine = 0;
    size_t depth = 0; // the first `depth` parts of *prefixKey name this table
    const Key* prefixKey = nullptr;
};

struct Node;

// The tables and values under a table, in the order they were made. Nodes link to their
// next sibling, so a table holds no list of its own; one with many children gets an
// index by name (a root of thousands of tables would otherwise be searched from the start
// for each of them).
class Children {
public:
    class iterator {
    public:
        using value_type = std::pair<std::string_view, Node*>;
        using difference_type = std::ptrdiff_t;
        using reference = value_type; // made for each step: the iterator holds no node of its own
        using pointer = const value_type*;
        using iterator_category = std::forward_iterator_tag;

        iterator() = default;
        explicit iterator(Node* node);
        reference operator*() const { return current_; }
        pointer operator->() const { return &current_; }
        iterator& operator++();
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const { return current_.second == other.current_.second; }

    private:
        value_type current_{};
    };

    Children() = default;
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;

    iterator begin() const { return iterator(first_); }
    iterator end() const { return iterator(); }
    bool empty() const { return first_ == nullptr; }
    size_t size() const;
    Node* find(std::string_view name) const;
    size_t count(std::string_view name) const { return find(name) != nullptr ? 1 : 0; }
    // Throws std::out_of_range when there is none.
    Node* at(std::string_view name) const;
    // Adds a child whose name is not taken yet.
    void add(Node* child);
    void clear() {
        first_ = last_ = nullptr;
        index_.reset();
    }

private:
    void indexChild(Node* child);

    // Open addressing, by hash of the name, with the number of children: a table with
    // fewer has none and counts them along its list.
    struct Index {
        std::vector<Node*> slots;
        uint32_t size = 0;
    };
    void buildIndex(uint32_t size);

    Node* first_ = nullptr;
    Node* last_ = nullptr;
    std::unique_ptr<Index> index_;
};

// The tables of an array of tables, in order. Other nodes have none and keep only an
// empty pointer.
class Elements {
public:
    using const_iterator = Node* const*;

    const_iterator begin() const { return list_ ? list_->data() : nullptr; }
    const_iterator end() const { return list_ ? list_->data() + list_->size() : nullptr; }
    bool empty() const { return !list_ || list_->empty(); }
    size_t size() const { return list_ ? list_->size() : 0; }
    Node* back() const { return list_->back(); }
    void push_back(Node* element) {
        if (!list_) {
            list_ = std::make_unique<std::vector<Node*>>();
        }
        list_->push_back(element);
    }

private:
    std::unique_ptr<std::vector<Node*>> list_;
};

// The logical view: tables, arrays of tables and values, with where each came from. The
// nodes of one model live in one arena that the root owns (`Model`).
struct Node {
    enum class Kind : uint8_t { Table, ArrayOfTables, Value };
    enum class Origin : uint8_t { Root, Header, Implicit, Dotted, Inline };
    Kind kind = Kind::Table;
    Origin origin = Origin::Implicit;
    bool explicitlyDefined = false;                        // may not be opened again by a header
    bool pendingDefined = false;                           // made by dotted keys in the current section
    int32_t section = -2;                                  // the header's section; Root: -1
    uint32_t level = 0;                                    // how far below the root
    Node* parent = nullptr;
    std::string_view name;                                 // in the document's text, as the keys below
    Children children;                                     // tables and inline tables
    Elements elements;                                     // arrays of tables (an array value's items are in the value)
    Value* value = nullptr;                                // Value: the value in the tree
    OptionalPlace place;                                   // Value: where its key is written
    Line* line = nullptr;                                  // Value and inline tables: the line it is written on
    std::unique_ptr<DottedKeys> dotted;                    // tables made by dotted keys
    Node* nextSibling = nullptr;                           // in the parent's children

    bool isTable() const { return kind == Kind::Table; }
    bool isInline() const { return origin == Origin::Inline; }
};

class NodeArena;
struct FreeModel {
    NodeArena* arena = nullptr;
    void operator()(Node*) const;
};
// The root of a model; it frees the whole model.
using Model = std::unique_ptr<Node, FreeModel>;

// Builds the logical view, checking the rules on tables and keys; throws SyntaxError. The
// view points into the document, which must outlive it. With `focus` (the names of a
// dotted key), an inline table that a walk along it does not enter, nor lies in one it
// enters, gets no children in the view (its value reads them); the others are read into
// the document.
Model buildModel(Document& document, const std::vector<std::string>* focus = nullptr);

// Edits on the document. After any of them the model is stale and must be built anew.
// Replaces a value, keeping the text around it.
void replaceValue(Node& valueNode, Value value);
// Adds `pieces` (all but the last name new tables, the last the key of the value) under
// a table or inline table.
void insertEntry(Document& document, Node& table, const std::vector<std::string>& pieces, Value value);
// Removes a value, a table or an array of tables with everything under it.
void removeItem(Document& document, Node& item);

} // namespace quillfen::runtimes::toml
