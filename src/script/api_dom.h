#pragma once

// The script class JSDom: HTML documents parsed in the script host and queried with CSS
// selectors, each element handed to the script as a node map (sixteen entries: "__hostObj", the
// element's values and functions that reach its relatives).
//
// The handlers run in the script host worker, where the class source calls them; the tables are
// made anywhere and copied into the host with the call message. Query handlers never throw into
// the script: a failure is logged through AppLog and answered with null or an empty list. The
// "new" handler throws a ScriptException for data it cannot parse.

#include "base/value.h"
#include "script/api_class.h"
#include "script/html/document.h"

#include <QString>

#include <vector>

namespace quenlo::script {

// The host object behind one JSDom: the parsed document. Immutable; any thread may read it.
class ScriptDomDocument : public base::Handle {
public:
    explicit ScriptDomDocument(html::Document document) : m_document(std::move(document)) {}
    QString kind() const override { return QStringLiteral("dom-document"); }
    const html::Document& document() const { return m_document; }

private:
    html::Document m_document;
};

// The host object behind one node map: one element (it keeps its document alive). Immutable.
class ScriptDomNode : public base::Handle {
public:
    explicit ScriptDomNode(html::Element element) : m_element(std::move(element)) {}
    QString kind() const override { return QStringLiteral("dom-node"); }
    const html::Element& element() const { return m_element; }

private:
    html::Element m_element;
};

// The host object behind the node maps of one query's result: its elements in document order. A
// map stands for its element by its position here until the script asks for the map's own
// __hostObj. Immutable.
class ScriptDomNodeList : public base::Handle {
public:
    explicit ScriptDomNodeList(std::vector<html::Element> elements)
        : m_elements(std::move(elements)) {}
    QString kind() const override { return QStringLiteral("dom-node-list"); }
    const std::vector<html::Element>& elements() const { return m_elements; }

private:
    std::vector<html::Element> m_elements;
};

// The handler table: the document handlers in the class's order, "new", "body",
// "documentElement", "getElementsByClassName", "getElementById", "getElementsByTagName",
// "querySelector", "querySelectorAll", each taking the ScriptDomDocument first ("new" takes the
// data); then "node", the table of the handlers behind a node map's entries in the map's order
// from "__hostObj" to "querySelectorAll", each taking the map's host object and its position
// first (a ScriptDomNode and anything, or a ScriptDomNodeList and an index). One element comes
// back as a ScriptDomNode, a result as an empty list or a list of its ScriptDomNodeList and its
// length; the class source turns them into node maps.
base::ValueMap domHandlerTable();

// UI worker: evaluates the class source in the script host, hands it the handler table and
// releases the function. Fails (ScriptException) when the evaluation or the call fails.
QCoro::Task<void> installDomApi(HostEvaluator evaluate);

}  // namespace quenlo::script
