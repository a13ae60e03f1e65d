#include "script/api_dom.h"

#include "base/app_log.h"
#include "script/html/selector.h"
#include "script/script_error.h"
#include "script/script_reference.h"
#include "script/script_shared_buffer.h"

#include <QByteArray>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quenlo::script {

namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;
using html::Element;

// The class source. Node maps are made here, in the engine, rather than as host maps: a query
// hands over one host object for its whole result, and a map reads each entry from the host only
// when the script first asks for it. A map is a proxy over a plain object; the sixteen entries
// are there for every way of looking (reading, "in", Object.keys in the map's order, descriptors,
// spreading, JSON, freezing) and are filled in, a value or a function bound to the element, the
// first time one of them is looked at. A map from a result list starts with the list as
// __hostObj and its position in it under a symbol no script can name; the element's own host
// object takes the list's place the first time __hostObj itself is looked at. The document never
// changes, so a script reads exactly what a map made with every entry filled in would hold, while
// a query over a large page serialises nothing the script does not read and a map costs two small
// objects.
const char* const kClassSource = R"js((handler) => {
    'use strict';
    const nodeHandler = handler.node;
    const keys = ['__hostObj', 'text', 'id', 'className', 'innerHTML', 'outerHTML', 'attributes',
                  'children', 'parent', 'firstChild', 'getElementsByTagName',
                  'getElementsByClassName', 'nextElementSibling', 'previousElementSibling',
                  'querySelector', 'querySelectorAll'];
    // A map's position in the result list that its __hostObj still is.
    const at = Symbol('at');
    // Each entry from the host object and the position (undefined for an element's own object).
    const entries = Object.assign(Object.create(null), {
        text: nodeHandler.text,
        id: nodeHandler.id,
        className: nodeHandler.className,
        innerHTML: nodeHandler.innerHTML,
        outerHTML: nodeHandler.outerHTML,
        attributes: nodeHandler.attributes,
        children: (node, i) => () => all(nodeHandler.children(node, i)),
        parent: (node, i) => () => one(nodeHandler.parent(node, i)),
        firstChild: (node, i) => () => one(nodeHandler.firstChild(node, i)),
        getElementsByTagName: (node, i) => (name) =>
            all(nodeHandler.getElementsByTagName(node, i, name)),
        getElementsByClassName: (node, i) => (names) =>
            all(nodeHandler.getElementsByClassName(node, i, names)),
        nextElementSibling: (node, i) => () => one(nodeHandler.nextElementSibling(node, i)),
        previousElementSibling: (node, i) => () =>
            one(nodeHandler.previousElementSibling(node, i)),
        querySelector: (node, i) => (selector) =>
            one(nodeHandler.querySelector(node, i, selector)),
        querySelectorAll: (node, i) => (selector) =>
            all(nodeHandler.querySelectorAll(node, i, selector)),
    });
    const hasOwn = Function.prototype.call.bind(Object.prototype.hasOwnProperty);
    const isEntry = (key) => key === '__hostObj' || entries[key] !== undefined;
    // Entries deleted before they were filled in, by map; made on the first such deletion.
    let deletions = null;
    const deleted = (target, key) => {
        if (deletions === null) return false;
        const keys = deletions.get(target);
        return keys !== undefined && keys.has(key);
    };
    const markDeleted = (target, key) => {
        if (deletions === null) deletions = new WeakMap();
        if (!deletions.has(target)) deletions.set(target, new Set());
        deletions.get(target).add(key);
    };
    // An entry of the map that is not filled in yet.
    const unfilled = (target, key) =>
        entries[key] !== undefined && !hasOwn(target, key) && !deleted(target, key);
    // Whether the script ever gave a map an accessor property, or a prototype.
    let accessors = false;
    let prototypes = false;
    // What looking at key needs first: the entry filled in, or the element's own host object.
    const look = (target, key) => {
        const make = entries[key];
        if (make === undefined) {
            if (key === '__hostObj') own(target);
        } else if (!hasOwn(target, key) && !deleted(target, key)) {
            target[key] = make(target.__hostObj, target[at]);
        }
    };
    const fillAll = (target) => {
        for (const key in entries) look(target, key);
    };
    // The element's own host object in place of the result list.
    const own = (target) => {
        if (hasOwn(target, at)) {
            target.__hostObj = nodeHandler.__hostObj(target.__hostObj, target[at]);
            delete target[at];
        }
    };
    // Before __hostObj changes, every entry is filled in from the element it stood for.
    const touch = (target, key) => {
        if (key !== '__hostObj') return look(target, key);
        fillAll(target);
        own(target);
    };
    const traps = {
        // The hottest trap, and calls are what costs in it. Until a map has an accessor, a new
        // prototype or lost an entry, an entry is a value on the target, which is what
        // Reflect.get would answer, and one that "in" does not find is not filled in yet.
        get(target, key, receiver) {
            const make = entries[key];
            if (make !== undefined && !accessors && !prototypes) {
                if (!(key in target)) {
                    if (deletions === null)
                        return (target[key] = make(target.__hostObj, target[at]));
                } else if (hasOwn(target, key)) {
                    return target[key];
                }
            }
            look(target, key);
            return Reflect.get(target, key, receiver);
        },
        getOwnPropertyDescriptor(target, key) {
            look(target, key);
            return Reflect.getOwnPropertyDescriptor(target, key);
        },
        has(target, key) { return unfilled(target, key) || Reflect.has(target, key); },
        defineProperty(target, key, descriptor) {
            touch(target, key);
            if ('get' in descriptor || 'set' in descriptor) accessors = true;
            return Reflect.defineProperty(target, key, descriptor);
        },
        deleteProperty(target, key) {
            touch(target, key);
            if (isEntry(key) && hasOwn(target, key)) markDeleted(target, key);
            return Reflect.deleteProperty(target, key);
        },
        // The map's entries in its order, then what the script added (an entry it deleted and
        // set again counts as added) in the order it did.
        ownKeys(target) {
            return keys
                .filter((key) => !deleted(target, key) &&
                                 (hasOwn(target, key) || unfilled(target, key)))
                .concat(Reflect.ownKeys(target).filter(
                    (key) => key !== at && (!isEntry(key) || deleted(target, key))));
        },
        setPrototypeOf(target, prototype) {
            prototypes = true;
            return Reflect.setPrototypeOf(target, prototype);
        },
        preventExtensions(target) {
            touch(target, '__hostObj');
            return Reflect.preventExtensions(target);
        },
    };
    // The map of one element, over its host object.
    function domNodeToScriptMap(node) { return new Proxy({__hostObj: node}, traps); }
    // An element's host object, or null.
    const one = (node) => (node === undefined ? null : domNodeToScriptMap(node));
    // A result: empty, or its host list and its length.
    const all = (found) => {
        const length = found.length === 0 ? 0 : found[1];
        const list = found[0];
        const maps = new Array(length);
        // Each map over the list and its position, made here rather than by a call, which would
        // cost as much as the map.
        for (let i = 0; i < length; ++i) maps[i] = new Proxy({__hostObj: list, [at]: i}, traps);
        return maps;
    };
    class JSDom {
        constructor(data) { this.__hostObj = handler.new(data); }
        body() { return one(handler.body(this.__hostObj)); }
        documentElement() { return one(handler.documentElement(this.__hostObj)); }
        getElementsByClassName(cls) {
            return all(handler.getElementsByClassName(this.__hostObj, cls));
        }
        getElementById(id) { return one(handler.getElementById(this.__hostObj, id)); }
        getElementsByTagName(tagName) {
            return all(handler.getElementsByTagName(this.__hostObj, tagName));
        }
        querySelector(sel) { return one(handler.querySelector(this.__hostObj, sel)); }
        querySelectorAll(sel) { return all(handler.querySelectorAll(this.__hostObj, sel)); }
    }
    globalThis.JSDom = JSDom;
})js";

Value textValue(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

Value nodeValue(Element element) {
    return Value(base::HandlePtr(std::make_shared<const ScriptDomNode>(std::move(element))));
}

Value nodeOrNone(std::optional<Element> element) {
    return element ? nodeValue(std::move(*element)) : Value();
}

// A result list: empty, or its host object and its length.
Value nodeList(std::vector<Element> elements) {
    if (elements.empty()) return ValueList();
    const auto length = static_cast<long long>(elements.size());
    return ValueList{
        Value(base::HandlePtr(std::make_shared<const ScriptDomNodeList>(std::move(elements)))),
        length};
}

const html::Document& documentOf(const Value& value) {
    const auto* document =
        value.isHandle() ? dynamic_cast<const ScriptDomDocument*>(value.toHandle().get()) : nullptr;
    if (!document) throwScriptError(QStringLiteral("TypeError: not a JSDom document"));
    return document->document();
}

// The element a node map stands for: its own host object, or a result list and a position.
const Element& elementOf(const Value& object, const Value& position) {
    const base::Handle* handle = object.isHandle() ? object.toHandle().get() : nullptr;
    if (const auto* list = dynamic_cast<const ScriptDomNodeList*>(handle)) {
        const auto& elements = list->elements();
        if (position.isInt() && position.toInt() >= 0 && size_t(position.toInt()) < elements.size())
            return elements[size_t(position.toInt())];
    } else if (const auto* node = dynamic_cast<const ScriptDomNode*>(handle)) {
        return node->element();
    }
    throwScriptError(QStringLiteral("TypeError: not a JSDom node"));
}

std::string utf8Argument(const Value& value, const char* what) {
    return textArgument(value, what).toStdString();
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

void appendHexEscape(QString& out, char16_t c) {
    out += u'\\';
    out += QString::number(c, 16);
    out += u' ';
}

// CSS.escape: the identifier text that a selector reads back as exactly this name, so that
// names which are not identifiers on their own ("2col", "a/b", "-1") still select their
// elements.
QString escapeIdentifier(const QString& name) {
    QString out;
    out.reserve(name.size() + 8);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool digit = c >= u'0' && c <= u'9';
        if (c == 0) {
            out += QChar(0xfffd);
        } else if ((c >= 0x01 && c <= 0x1f) || c == 0x7f || (i == 0 && digit) ||
                   (i == 1 && digit && name[0] == u'-')) {
            appendHexEscape(out, c);
        } else if (i == 0 && c == u'-' && name.size() == 1) {
            out += QStringLiteral("\\-");
        } else if (c >= 0x80 || c == u'-' || c == u'_' || digit || (c >= u'a' && c <= u'z') ||
                   (c >= u'A' && c <= u'Z')) {
            out += QChar(c);
        } else {
            out += u'\\';
            out += QChar(c);
        }
    }
    return out;
}

// One compound selector of class names separated by blanks: ".a.b" for "a b".
std::string classSelector(const Value& names) {
    const QString& text = textArgument(names, "the class names");
    QString selector;
    for (qsizetype i = 0; i < text.size();) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !isBlank(text[end])) ++end;
        selector += u'.';
        selector += escapeIdentifier(text.mid(i, end - i));
        i = end;
    }
    return selector.toStdString();
}

// The first arguments of a document handler: the document.
const html::Document& documentScope(const ValueList& a) {
    return documentOf(a[0]);
}
constexpr size_t kDocumentArgs = 1;

// The first arguments of a node handler: the map's host object and its position.
const Element& elementScope(const ValueList& a) {
    return elementOf(a[0], a[1]);
}
constexpr size_t kNodeArgs = 2;

// The queries that a document and an element share; scopeOf reads the first n arguments, the
// query's own argument follows them.
template <auto scopeOf, size_t n>
Value querySelectorIn(const ValueList& a) {
    return nodeOrNone(scopeOf(a).querySelector(utf8Argument(a[n], "the selector")));
}

template <auto scopeOf, size_t n>
Value querySelectorAllIn(const ValueList& a) {
    return nodeList(scopeOf(a).querySelectorAll(utf8Argument(a[n], "the selector")));
}

template <auto scopeOf, size_t n>
Value classesIn(const ValueList& a) {
    return nodeList(scopeOf(a).querySelectorAll(classSelector(a[n])));
}

// Whether bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
// no truncated sequence.
bool isStrictUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            if (c == 0xe0) low = 0xa0;
            if (c == 0xed) high = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            if (c == 0xf0) low = 0x90;
            if (c == 0xf4) high = 0x8f;
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high) return false;
        for (int i = 2; i < length; ++i)
            if (p[i] < 0x80 || p[i] > 0xbf) return false;
        p += length;
    }
    return true;
}

// The markup a JSDom is made of: a text, or the bytes of a buffer map's shared buffer, which
// must still hold its bytes and be well-formed UTF-8.
QByteArray markupOf(const Value& data) {
    if (data.isText()) return data.toText().toUtf8();
    const ScriptSharedBufferPtr buffer =
        data.isMap() ? asSharedBufferObject(data[kHostObjectKey]) : nullptr;
    if (!buffer)
        throwScriptError(QStringLiteral("TypeError: JSDom expects a text or a buffer map"));
    std::optional<QByteArray> bytes = buffer->bytes();
    if (!bytes) throwScriptError(QStringLiteral("Error: JSDom: the shared buffer has been freed"));
    if (!isStrictUtf8(*bytes))
        throwScriptError(QStringLiteral("Error: JSDom: the shared buffer is not valid UTF-8"));
    return std::move(*bytes);
}

Value parseDocument(const Value& data) {
    const QByteArray utf8 = markupOf(data);
    return Value(base::HandlePtr(std::make_shared<const ScriptDomDocument>(
        html::Document::parse(std::string_view(utf8.constData(), size_t(utf8.size()))))));
}

// The first element in document order whose id attribute is exactly id: compared directly, so
// ids that are no CSS identifier ("1a", "a.b", "x:y") are found too. An empty id names nothing.
Value elementById(const html::Document& document, const Value& id) {
    const std::string wanted = utf8Argument(id, "the id");
    if (wanted.empty()) return Value();
    for (auto& element : document.querySelectorAll("[id]"))
        if (element.id() == wanted) return nodeValue(std::move(element));
    return Value();
}

Value attributeMap(const Element& element) {
    const std::span<const html::Attribute> attributes = element.attributes();
    ValueMap map;
    map.reserve(qsizetype(attributes.size()));
    for (const html::Attribute& a : attributes)
        map.insert(QString::fromUtf8(a.name.data(), qsizetype(a.name.size())), textValue(a.value));
    return map;
}

using Handler = Value (*)(const ValueList& args);

// What a handler answers when it fails: queries never throw into the script; they log the
// failure and answer null or an empty list.
enum class OnFailure { Throw, Null, EmptyList };

struct HandlerEntry {
    const char* name;
    int argCount;
    OnFailure onFailure;
    Handler handler;
};

// In the class's order.
const HandlerEntry kDocumentHandlers[] = {
    {"new", 1, OnFailure::Throw, [](const ValueList& a) { return parseDocument(a[0]); }},
    {"body", 1, OnFailure::Null,
     [](const ValueList& a) { return nodeOrNone(documentOf(a[0]).body()); }},
    {"documentElement", 1, OnFailure::Null,
     [](const ValueList& a) { return nodeValue(documentOf(a[0]).documentElement()); }},
    {"getElementsByClassName", 2, OnFailure::EmptyList, classesIn<documentScope, kDocumentArgs>},
    {"getElementById", 2, OnFailure::Null,
     [](const ValueList& a) { return elementById(documentOf(a[0]), a[1]); }},
    {"getElementsByTagName", 2, OnFailure::EmptyList,
     querySelectorAllIn<documentScope, kDocumentArgs>},
    {"querySelector", 2, OnFailure::Null, querySelectorIn<documentScope, kDocumentArgs>},
    {"querySelectorAll", 2, OnFailure::EmptyList, querySelectorAllIn<documentScope, kDocumentArgs>},
};

// In the node map's order, each taking the map's host object and position first.
const HandlerEntry kNodeHandlers[] = {
    {"__hostObj", 2, OnFailure::Throw,
     [](const ValueList& a) { return nodeValue(elementScope(a)); }},
    {"text", 2, OnFailure::Throw,
     [](const ValueList& a) { return textValue(elementScope(a).text()); }},
    {"id", 2, OnFailure::Throw, [](const ValueList& a) { return textValue(elementScope(a).id()); }},
    {"className", 2, OnFailure::Throw,
     [](const ValueList& a) { return textValue(elementScope(a).className()); }},
    {"innerHTML", 2, OnFailure::Throw,
     [](const ValueList& a) { return textValue(elementScope(a).innerHtml()); }},
    {"outerHTML", 2, OnFailure::Throw,
     [](const ValueList& a) { return textValue(elementScope(a).outerHtml()); }},
    {"attributes", 2, OnFailure::Throw,
     [](const ValueList& a) { return attributeMap(elementScope(a)); }},
    {"children", 2, OnFailure::Throw,
     [](const ValueList& a) { return nodeList(elementScope(a).children()); }},
    {"parent", 2, OnFailure::Throw,
     [](const ValueList& a) { return nodeOrNone(elementScope(a).parent()); }},
    {"firstChild", 2, OnFailure::Throw,
     [](const ValueList& a) { return nodeOrNone(elementScope(a).firstChild()); }},
    {"getElementsByTagName", 3, OnFailure::EmptyList, querySelectorAllIn<elementScope, kNodeArgs>},
    {"getElementsByClassName", 3, OnFailure::EmptyList, classesIn<elementScope, kNodeArgs>},
    {"nextElementSibling", 2, OnFailure::Throw,
     [](const ValueList& a) { return nodeOrNone(elementScope(a).nextElementSibling()); }},
    {"previousElementSibling", 2, OnFailure::Throw,
     [](const ValueList& a) { return nodeOrNone(elementScope(a).previousElementSibling()); }},
    {"querySelector", 3, OnFailure::Null, querySelectorIn<elementScope, kNodeArgs>},
    {"querySelectorAll", 3, OnFailure::EmptyList, querySelectorAllIn<elementScope, kNodeArgs>},
};

template <size_t N>
ValueMap handlerTable(const HandlerEntry (&entries)[N]) {
    ValueMap table;
    for (const HandlerEntry& entry : entries) {
        table.insert(QString::fromLatin1(entry.name),
                     hostHandler(entry.argCount, [entry](const ValueList& args, const Value&) {
                         if (entry.onFailure == OnFailure::Throw) return entry.handler(args);
                         try {
                             return entry.handler(args);
                         } catch (const html::SelectorInterrupted&) {
                             throw;  // the run limit ends the script's run, not just the query
                         } catch (...) {
                             base::logError(QStringLiteral("JSDom %1: %2")
                                                .arg(QLatin1String(entry.name),
                                                     base::describeCurrentException()));
                             return entry.onFailure == OnFailure::Null ? Value()
                                                                       : Value(ValueList());
                         }
                     }));
    }
    return table;
}

}  // namespace

ValueMap domHandlerTable() {
    ValueMap table = handlerTable(kDocumentHandlers);
    table.insert(QStringLiteral("node"), handlerTable(kNodeHandlers));
    return table;
}

QCoro::Task<void> installDomApi(HostEvaluator evaluate) {
    co_await installScriptClass(std::move(evaluate), QString::fromUtf8(kClassSource),
                                domHandlerTable());
}

}  // namespace quenlo::script
