#include "script/api_dom.h"

#include "base/app_log.h"
#include "script/script_error.h"
#include "script/script_reference.h"
#include "script/script_shared_buffer.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <vector>

namespace quenlo::script {

namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;
using html::Element;

// The class source. Node maps are made here, in the engine, rather than as host maps: a query
// hands over one host object per element, and a map reads each entry from the host only when the
// script first asks for it. A map is a proxy over a plain object that starts with __hostObj
// alone; the other fifteen entries are there for every way of looking (reading, "in",
// Object.keys in the map's order, descriptors, spreading, JSON, freezing) and are filled in, a
// value or a function bound to the element, the first time one of them is looked at. The
// document never changes, so a script reads exactly what a map made with every entry filled in
// would hold, while a query over a large page serialises nothing the script does not read and a
// map costs two small objects.
const char* const kClassSource = R"js((handler) => {
    'use strict';
    const nodeHandler = handler.node;
    const keys = ['__hostObj', 'text', 'id', 'className', 'innerHTML', 'outerHTML', 'attributes',
                  'children', 'parent', 'firstChild', 'getElementsByTagName',
                  'getElementsByClassName', 'nextElementSibling', 'previousElementSibling',
                  'querySelector', 'querySelectorAll'];
    const entries = Object.assign(Object.create(null), {
        text: (node) => nodeHandler.text(node),
        id: (node) => nodeHandler.id(node),
        className: (node) => nodeHandler.className(node),
        innerHTML: (node) => nodeHandler.innerHTML(node),
        outerHTML: (node) => nodeHandler.outerHTML(node),
        attributes: (node) => nodeHandler.attributes(node),
        children: (node) => () => all(nodeHandler.children(node)),
        parent: (node) => () => one(nodeHandler.parent(node)),
        firstChild: (node) => () => one(nodeHandler.firstChild(node)),
        getElementsByTagName: (node) => (name) =>
            all(nodeHandler.getElementsByTagName(node, name)),
        getElementsByClassName: (node) => (names) =>
            all(nodeHandler.getElementsByClassName(node, names)),
        nextElementSibling: (node) => () => one(nodeHandler.nextElementSibling(node)),
        previousElementSibling: (node) => () => one(nodeHandler.previousElementSibling(node)),
        querySelector: (node) => (selector) => one(nodeHandler.querySelector(node, selector)),
        querySelectorAll: (node) => (selector) =>
            all(nodeHandler.querySelectorAll(node, selector)),
    });
    const hasOwn = (object, key) => Object.prototype.hasOwnProperty.call(object, key);
    const isEntry = (key) => key === '__hostObj' || entries[key] !== undefined;
    // Entries deleted before they were filled in, by map; made on the first such deletion.
    let deletions = null;
    const deleted = (target, key) => {
        const keys = deletions === null ? undefined : deletions.get(target);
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
    const fill = (target, key) => {
        if (unfilled(target, key)) target[key] = entries[key](target.__hostObj);
    };
    const fillAll = (target) => {
        for (const key in entries) fill(target, key);
    };
    // Before __hostObj changes, every entry is filled in from the element it stood for.
    const touch = (target, key) => (key === '__hostObj' ? fillAll(target) : fill(target, key));
    const traps = {
        get(target, key, receiver) {
            fill(target, key);
            return Reflect.get(target, key, receiver);
        },
        getOwnPropertyDescriptor(target, key) {
            fill(target, key);
            return Reflect.getOwnPropertyDescriptor(target, key);
        },
        has(target, key) { return unfilled(target, key) || Reflect.has(target, key); },
        defineProperty(target, key, descriptor) {
            touch(target, key);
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
                .concat(Reflect.ownKeys(target).filter((key) => !isEntry(key) ||
                                                                deleted(target, key)));
        },
        preventExtensions(target) {
            fillAll(target);
            return Reflect.preventExtensions(target);
        },
    };
    function domNodeToScriptMap(node) { return new Proxy({__hostObj: node}, traps); }
    const one = (node) => (node === undefined ? null : domNodeToScriptMap(node));
    const all = (nodes) => {
        const maps = new Array(nodes.length);
        for (let i = 0; i < nodes.length; ++i) maps[i] = domNodeToScriptMap(nodes[i]);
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

Value nodeList(std::vector<Element> elements) {
    ValueList list;
    list.reserve(elements.size());
    for (auto& element : elements) list.push_back(nodeValue(std::move(element)));
    return list;
}

const html::Document& documentOf(const Value& value) {
    const auto* document =
        value.isHandle() ? dynamic_cast<const ScriptDomDocument*>(value.toHandle().get()) : nullptr;
    if (!document) throwScriptError(QStringLiteral("TypeError: not a JSDom document"));
    return document->document();
}

const Element& elementOf(const Value& value) {
    const auto* node =
        value.isHandle() ? dynamic_cast<const ScriptDomNode*>(value.toHandle().get()) : nullptr;
    if (!node) throwScriptError(QStringLiteral("TypeError: not a JSDom node"));
    return node->element();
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

// The queries that a document and an element share; scopeOf reads the host object argument.
template <auto scopeOf>
Value querySelectorIn(const ValueList& a) {
    return nodeOrNone(scopeOf(a[0]).querySelector(utf8Argument(a[1], "the selector")));
}

template <auto scopeOf>
Value querySelectorAllIn(const ValueList& a) {
    return nodeList(scopeOf(a[0]).querySelectorAll(utf8Argument(a[1], "the selector")));
}

template <auto scopeOf>
Value classesIn(const ValueList& a) {
    return nodeList(scopeOf(a[0]).querySelectorAll(classSelector(a[1])));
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
    ValueMap map;
    for (const html::Attribute& a : element.attributes())
        map.insert(textValue(a.name).toText(), textValue(a.value));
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
    {"getElementsByClassName", 2, OnFailure::EmptyList, classesIn<documentOf>},
    {"getElementById", 2, OnFailure::Null,
     [](const ValueList& a) { return elementById(documentOf(a[0]), a[1]); }},
    {"getElementsByTagName", 2, OnFailure::EmptyList, querySelectorAllIn<documentOf>},
    {"querySelector", 2, OnFailure::Null, querySelectorIn<documentOf>},
    {"querySelectorAll", 2, OnFailure::EmptyList, querySelectorAllIn<documentOf>},
};

// In the node map's order.
const HandlerEntry kNodeHandlers[] = {
    {"text", 1, OnFailure::Throw,
     [](const ValueList& a) { return textValue(elementOf(a[0]).text()); }},
    {"id", 1, OnFailure::Throw, [](const ValueList& a) { return textValue(elementOf(a[0]).id()); }},
    {"className", 1, OnFailure::Throw,
     [](const ValueList& a) { return textValue(elementOf(a[0]).className()); }},
    {"innerHTML", 1, OnFailure::Throw,
     [](const ValueList& a) { return textValue(elementOf(a[0]).innerHtml()); }},
    {"outerHTML", 1, OnFailure::Throw,
     [](const ValueList& a) { return textValue(elementOf(a[0]).outerHtml()); }},
    {"attributes", 1, OnFailure::Throw,
     [](const ValueList& a) { return attributeMap(elementOf(a[0])); }},
    {"children", 1, OnFailure::Throw,
     [](const ValueList& a) { return nodeList(elementOf(a[0]).children()); }},
    {"parent", 1, OnFailure::Throw,
     [](const ValueList& a) { return nodeOrNone(elementOf(a[0]).parent()); }},
    {"firstChild", 1, OnFailure::Throw,
     [](const ValueList& a) { return nodeOrNone(elementOf(a[0]).firstChild()); }},
    {"getElementsByTagName", 2, OnFailure::EmptyList, querySelectorAllIn<elementOf>},
    {"getElementsByClassName", 2, OnFailure::EmptyList, classesIn<elementOf>},
    {"nextElementSibling", 1, OnFailure::Throw,
     [](const ValueList& a) { return nodeOrNone(elementOf(a[0]).nextElementSibling()); }},
    {"previousElementSibling", 1, OnFailure::Throw,
     [](const ValueList& a) { return nodeOrNone(elementOf(a[0]).previousElementSibling()); }},
    {"querySelector", 2, OnFailure::Null, querySelectorIn<elementOf>},
    {"querySelectorAll", 2, OnFailure::EmptyList, querySelectorAllIn<elementOf>},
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
