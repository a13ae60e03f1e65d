#include "script/api_dom.h"

#include "api_test_support.h"
#include "base/app_log.h"
#include "base/json.h"
#include "script/html/document.h"
#include "script/script_shared_buffer.h"

namespace quenlo::script {
namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;

class DomApiTest : public test::HostTest {
protected:
    void SetUp() override {
        test::HostTest::SetUp();
        test::finish(installDomApi(evaluator()));
    }

    // Evaluates a script body in the host (its return value comes back).
    Value run(const QString& body) { return eval(QStringLiteral("(() => {") + body + "})()"); }
    std::string runJson(const QString& body) { return base::toJson(run(body)).toStdString(); }
};

// Markup in a JavaScript string literal.
QString pageLiteral(const char* markup) {
    return base::toJsonText(Value(QString::fromUtf8(markup)));
}

const char* const kPage =
    "<html><head><title>T</title></head><body>"
    "<div id=\"main\" class=\"box wide\"><p class=\"a b\">one <b>two</b></p>"
    "<p class=\"a\" data-n=\"3\">three</p><!-- note --></div>"
    "<ul id=\"1a\"><li id=\"a.b\" class=\"2col\">x</li><li id=\"x:y\" class=\"a/b -1 x\">y</li>"
    "<li id=\"dup\">first</li><li id=\"dup\">second</li></ul>"
    "<div id=\"c\">only<!-- not this --></div>"
    "</body></html>";

struct QueryCase {
    const char* name;
    const char* code;  // a script body over `doc`, the page's JSDom
    const char* json;  // its result as JSON
};

class DomQueryTest : public DomApiTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(DomQueryTest, GivesTheResultsOfTheDom) {
    base::LogCapture log;
    const QueryCase& c = GetParam();
    EXPECT_EQ(runJson(QStringLiteral("const doc = new JSDom(%1);").arg(pageLiteral(kPage)) +
                      QString::fromUtf8(c.code)),
              c.json);
    EXPECT_TRUE(log.messages(base::LogLevel::Error).isEmpty())
        << log.messages(base::LogLevel::Error).join('\n').toStdString();
}

const QueryCase kQueryCases[] = {
    {"Body", "return doc.body().children().map(n => n.id);", R"(["main","1a","c"])"},
    {"DocumentElementHasNoParent",
     "const r = doc.documentElement();"
     "return [r.outerHTML.slice(0, 12), r.parent()];",
     R"(["<html><head>",null])"},
    {"ClassNamesAreOneCompound", "return doc.getElementsByClassName(' a\tb ').map(n => n.text);",
     R"(["one two"])"},
    {"OneClassName", "return doc.getElementsByClassName('a').map(n => n.text);",
     R"(["one two","three"])"},
    {"ClassNamesThatAreNoIdentifiers",
     "return ['2col', 'a/b', '-1', 'x -1'].map(c => doc.getElementsByClassName(c).length);",
     "[1,1,1,1]"},
    {"ElementById", "return doc.getElementById('main').className;", R"("box wide")"},
    {"IdsThatAreNoIdentifiers", "return ['1a', 'a.b', 'x:y'].map(i => doc.getElementById(i).id);",
     R"(["1a","a.b","x:y"])"},
    {"FirstElementWithTheId", "return doc.getElementById('dup').text;", R"("first")"},
    {"AbsentIdAndEmptyId", "return [doc.getElementById('nope'), doc.getElementById('')];",
     "[null,null]"},
    {"TagNameIsAnySelector",
     "return [doc.getElementsByTagName('li').length, doc.getElementsByTagName('ul > li#dup')"
     ".length];",
     "[4,2]"},
    {"QuerySelector", "return doc.querySelector('#main p + p').attributes;",
     R"({"class":"a","data-n":"3"})"},
    {"NoMatch", "return [doc.querySelector('table'), doc.querySelectorAll('table')];", "[null,[]]"},
    {"QuerySelectorAllInDocumentOrder", "return doc.querySelectorAll('li, p').map(n => n.text);",
     R"(["one two","three","x","y","first","second"])"},
    {"Children", "return doc.getElementById('main').children().map(n => n.text);",
     R"(["one two","three"])"},
    {"FirstChildIsTextSoNull",
     "const p = doc.querySelector('p');"
     "return [p.firstChild(), p.children().map(n => n.outerHTML)];",
     R"([null,["<b>two</b>"]])"},
    {"FirstChildElement", "return doc.getElementById('main').firstChild().className;", R"("a b")"},
    {"Parent", "return doc.querySelector('b').parent().parent().id;", R"("main")"},
    {"Siblings",
     "const p = doc.querySelector('p');"
     "return [p.nextElementSibling().text, p.previousElementSibling(),"
     "        p.nextElementSibling().previousElementSibling().text, "
     "        p.nextElementSibling().nextElementSibling()];",
     R"(["three",null,"one two",null])"},
    {"ElementQueriesSeeTheWholeDocument",
     "const main = doc.getElementById('main');"
     "return [main.querySelectorAll('body p').length, main.querySelector('div p').text,"
     "        main.querySelectorAll('li').length];",
     R"([2,"one two",0])"},
    {"ElementQueries",
     "const ul = doc.getElementById('1a');"
     "return [ul.getElementsByTagName('li').length, ul.getElementsByClassName('2col')[0].text,"
     "        ul.getElementsByClassName('a').length];",
     R"([4,"x",0])"},
    {"TextSkipsComments", "return [doc.getElementById('c').text, doc.getElementById('main').text];",
     R"(["only","one twothree"])"},
    {"Markup", "const p = doc.querySelector('p'); return [p.innerHTML, p.outerHTML];",
     R"(["one <b>two</b>","<p class=\"a b\">one <b>two</b></p>"])"},
    {"EmptyValues", "const b = doc.querySelector('b'); return [b.id, b.className, b.attributes];",
     R"(["","",{}])"},
};

INSTANTIATE_TEST_SUITE_P(Page, DomQueryTest, ::testing::ValuesIn(kQueryCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadQuery {
    const char* code;  // over `doc`; a query that must fail quietly
    const char* json;
};

TEST_F(DomApiTest, FailedQueriesAreLoggedAndGiveNullOrAnEmptyList) {
    const BadQuery cases[] = {
        {"return doc.querySelector('p:bad(');", "null"},
        {"return doc.querySelectorAll('[');", "[]"},
        {"return doc.getElementsByTagName('a >');", "[]"},
        {"return doc.getElementsByClassName('');", "[]"},
        {"return doc.querySelector(5);", "null"},
        {"return doc.getElementById(null);", "null"},
        {"return doc.body().querySelector('::before');", "null"},
        {"return doc.body().querySelectorAll(':nope');", "[]"},
        {"return doc.body().getElementsByTagName(')');", "[]"},
        {"return doc.body().getElementsByClassName(7);", "[]"},
        {"return JSDom.prototype.querySelectorAll.call({}, 'p');", "[]"},
    };
    for (const BadQuery& c : cases) {
        base::LogCapture log;
        EXPECT_EQ(runJson(QStringLiteral("const doc = new JSDom('<p>x</p>');") +
                          QString::fromUtf8(c.code)),
                  c.json)
            << c.code;
        EXPECT_EQ(log.messages(base::LogLevel::Error).size(), 1) << c.code;
    }
}

// A query that runs past the engine's run limit (300 ms here) stops there, inside the match,
// and ends the script's run as the engine's own interrupt does.
TEST_F(DomApiTest, AQueryPastTheRunLimitIsInterruptedInsideTheMatch) {
    client = std::make_unique<runtime::ScriptHostClient>(
        test::noSources, ScriptLimits{std::nullopt, 300, std::nullopt});
    client->spawnScriptHostWorker();
    test::finish(installDomApi(evaluator()));
    base::LogCapture log;
    EXPECT_EQ(evalError(QStringLiteral(
                  "const doc = new JSDom('<x><y></y></x><p></p>'.repeat(1500));"
                  "const entries = Array.from({length: 4096}, (_, i) => 'x' + i + ' y');"
                  "doc.querySelectorAll('*:not(' + entries.join(',') + ')').length")),
              "InternalError: interrupted in a selector match");
    EXPECT_TRUE(log.messages(base::LogLevel::Error).isEmpty()) << "not a failed query";
    EXPECT_EQ(eval(QStringLiteral("new JSDom('<p>x</p>').querySelectorAll('p').length")), Value(1));
}

TEST_F(DomApiTest, NewRefusesDataThatIsNeitherATextNorABufferMap) {
    const char* const values[] = {"5", "null", "undefined", "{}", "['<p>']", "{__hostObj: 1}"};
    for (const char* value : values) {
        EXPECT_EQ(run(QStringLiteral("try { new JSDom(%1); return 'no error'; }"
                                     "catch (e) { return [e instanceof Error, e.message]; }")
                          .arg(QLatin1String(value))),
                  Value(ValueList{true, "TypeError: JSDom expects a text or a buffer map"}))
            << value;
    }
}

TEST_F(DomApiTest, NewTakesTheUtf8BytesOfABufferMap) {
    struct Case {
        QByteArray bytes;
        bool freed;
        const char* result;  // the body's text, or the error thrown
    };
    const Case cases[] = {
        {QByteArray("<p>\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80</p>"), false, "中文 😀"},
        {QByteArray(), false, ""},
        {QByteArray("<p>x</p>"), true, "Error: JSDom: the shared buffer has been freed"},
        {QByteArray("<p>\x80</p>"), false, "Error: JSDom: the shared buffer is not valid UTF-8"},
        {QByteArray("\xc0\xaf"), false, "Error: JSDom: the shared buffer is not valid UTF-8"},
        {QByteArray("\xed\xa0\x80"), false, "Error: JSDom: the shared buffer is not valid UTF-8"},
        {QByteArray("\xf4\x90\x80\x80"), false,
         "Error: JSDom: the shared buffer is not valid UTF-8"},
        {QByteArray("ab\xe4\xb8"), false, "Error: JSDom: the shared buffer is not valid UTF-8"},
    };
    const Value setter = globalSetter();
    for (const Case& c : cases) {
        const ScriptSharedBufferPtr buffer = newSharedBuffer(c.bytes);
        if (c.freed) buffer->free();
        test::finish(setScriptGlobal(setter, "shared", sharedBufferMap(buffer)));
        EXPECT_EQ(run("try { return new JSDom(shared).body().text; }"
                      "catch (e) { return e.message; }"),
                  Value(QString::fromUtf8(c.result)))
            << c.bytes.toHex().toStdString();
        // Reading the bytes leaves them to the script, which frees them when it likes.
        EXPECT_EQ(buffer->isFreed(), c.freed);
    }
    // The bare host object, or a map whose host object is no buffer, is not a buffer map.
    EXPECT_EQ(run("try { new JSDom(shared.__hostObj); } catch (e) { return e.message; }"),
              Value("TypeError: JSDom expects a text or a buffer map"));
    EXPECT_EQ(run("try { new JSDom({__hostObj: new JSDom('').__hostObj}); }"
                  "catch (e) { return e.message; }"),
              Value("TypeError: JSDom expects a text or a buffer map"));
    releaseAllIn(setter);
}

TEST_F(DomApiTest, MarkupIsRepairedAsBrowsersDo) {
    struct Case {
        const char* markup;
        const char* code;
        const char* json;
    };
    const Case cases[] = {
        // Text without markup still gets html and body.
        {"just text", "return [doc.body().text, doc.documentElement().children().length];",
         R"(["just text",2])"},
        {"", "return [doc.body().outerHTML, doc.documentElement().innerHTML];",
         R"(["<body></body>","<head></head><body></body>"])"},
        {"<div><p>a<p>b</div></span><li>c",
         "return doc.querySelectorAll('div > p').map(n => n.text);", R"(["a","b"])"},
        {"<table><td>cell</table><b><i>x</b>y</i>",
         "return [doc.querySelector('tr > td').text, doc.body().innerHTML];",
         R"(["cell","<table><tbody><tr><td>cell</td></tr></tbody></table><b><i>x</i></b><i>y</i>"])"},
        {"<p title='a&amp;b &lt;'>&copy; &#x4e2d;<p>\xe2\x82\xac",
         "return doc.querySelectorAll('p').map(n => [n.text, n.attributes.title]);",
         R"([["© 中","a&b <"],["€",null]])"},
        // The parser's node kinds beyond elements, text and comments read as text or elements.
        {"<ul> <li>a</li>\n</ul><template><p>t</p></template><svg><![CDATA[x<y]]></svg>",
         "return [doc.querySelector('ul').text, doc.querySelector('template').text,"
         "        doc.querySelector('template').children().length, doc.querySelector('svg').text,"
         "        doc.body().text];",
         R"([" a\n","t",1,"x<y"," a\ntx<y"])"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runJson(QStringLiteral("const doc = new JSDom(%1);").arg(pageLiteral(c.markup)) +
                          QString::fromUtf8(c.code)),
                  c.json)
            << c.markup;
    }
}

TEST_F(DomApiTest, NonAsciiTextAndNamesCrossIntact) {
    EXPECT_EQ(runJson(QStringLiteral(
                  "const doc = new JSDom('<ul><li class=\"标题 项\" id=\"编号1\" data-名=\"值\">"
                  "中文 &amp; ü 😀</li></ul>');"
                  "const li = doc.getElementsByClassName('项 标题')[0];"
                  "return [li.text, li.attributes, doc.getElementById('编号1').className,"
                  "        doc.querySelector('[data-名=\"值\"]').text.length];")),
              R"(["中文 & ü 😀",{"class":"标题 项","id":"编号1","data-名":"值"},)"
              R"("标题 项",9])");
}

// The values of a node map, as the host computes them for the element.
Value eagerValues(const html::Element& element) {
    const auto text = [](const std::string& utf8) { return QString::fromStdString(utf8); };
    ValueMap attributes;
    for (const auto& a : element.attributes())
        attributes.insert(text(std::string(a.name)), text(std::string(a.value)));
    return ValueMap{{"text", text(element.text())},
                    {"id", text(std::string(element.id()))},
                    {"className", text(std::string(element.className()))},
                    {"innerHTML", text(element.innerHtml())},
                    {"outerHTML", text(element.outerHtml())},
                    {"attributes", attributes}};
}

TEST_F(DomApiTest, NodeMapsHaveTheirEntriesInOrderAndTheValuesOfTheElement) {
    const QString setup = QStringLiteral("const doc = new JSDom(%1);").arg(pageLiteral(kPage));
    EXPECT_EQ(
        runJson(setup +
                QStringLiteral("const m = doc.querySelector('p');"
                               "const before = Object.keys(m);"
                               "for (const k of before) void m[k];"
                               "return [before, Object.keys(m).join() === before.join(),"
                               "        before.map(k => typeof m[k]).join(),"
                               "        m.attributes === m.attributes,"
                               "        m !== doc.querySelector('p'),"
                               "        m.__hostObj !== doc.querySelector('p').__hostObj];")),
        R"([["__hostObj","text","id","className","innerHTML","outerHTML","attributes",)"
        R"("children","parent","firstChild","getElementsByTagName","getElementsByClassName",)"
        R"("nextElementSibling","previousElementSibling","querySelector","querySelectorAll"],)"
        R"(true,"object,string,string,string,string,string,object,function,function,)"
        R"(function,function,function,function,function,function,function",true,true,true])");

    // Every element's values equal those computed when the map would have been made, whichever
    // way the script reads them.
    const auto elements = html::Document::parse(kPage).querySelectorAll("*");
    const char* const readers[] = {
        "m => { const v = {}; for (const k of keys) v[k] = m[k]; return v; }",
        "m => { const c = {...m}; const v = {}; for (const k of keys) v[k] = c[k]; return v; }",
        "m => { const c = JSON.parse(JSON.stringify(m));"
        "       const v = {}; for (const k of keys) v[k] = c[k]; return v; }",
        "m => Object.fromEntries(keys.map(k => [k, Object.getOwnPropertyDescriptor(m, k).value]))",
        "m => Object.fromEntries(Object.entries(Object.freeze(m)).filter(([k]) => "
        "keys.includes(k)))",
        "m => { const c = Object.assign({}, m); return Object.fromEntries(keys.map(k => [k, "
        "c[k]])); }",
    };
    for (const char* reader : readers) {
        const Value seen = run(setup + QStringLiteral("const keys = ['text', 'id', 'className',"
                                                      "    'innerHTML', 'outerHTML', 'attributes'];"
                                                      "return doc.querySelectorAll('*').map(%1);")
                                           .arg(QLatin1String(reader)));
        ASSERT_TRUE(seen.isList()) << reader;
        ASSERT_EQ(seen.toList().size(), elements.size()) << reader;
        for (size_t i = 0; i < elements.size(); ++i)
            EXPECT_EQ(base::toJson(seen.toList()[i]), base::toJson(eagerValues(elements[i])))
                << reader << " " << i;
    }

    // Entries behave as a plain object's: present, deletable, redefinable, frozen with the rest;
    // what the script adds (or sets again after deleting it) comes after them.
    EXPECT_EQ(
        runJson(setup +
                QStringLiteral("const m = doc.querySelector('p');"
                               "const had = 'text' in m && m.hasOwnProperty('innerHTML') &&"
                               "            Reflect.ownKeys(m).length === 16;"
                               "delete m.text; delete m.parent;"
                               "Object.defineProperty(m, 'id', {enumerable: false});"
                               "m.extra = 1; m.parent = 2;"
                               "const f = doc.querySelector('p + p'); Object.freeze(f);"
                               "const h = doc.querySelector('b'); h.__hostObj = null;"
                               "return [had, 'text' in m, m.text, Object.keys(m).slice(-3),"
                               "        Object.keys(m).length, m.className, Object.isFrozen(f),"
                               "        f.text, f.nextElementSibling(), "
                               "        f.previousElementSibling().text, h.text, h.parent().text,"
                               "        Object.keys(h).length];")),
        R"([true,false,null,["querySelectorAll","extra","parent"],15,"a b",true,"three",)"
        R"(null,"one two","two","one two",16])");

    // A map handed to the host converts as a plain object with every entry filled in.
    const Value map =
        eval(QStringLiteral("new JSDom('<p id=\"a\" class=\"c\">x</p>')"
                            ".querySelector('p')"));
    ASSERT_TRUE(map.isMap());
    QStringList keys;
    for (const auto& [key, value] : map.toMap()) keys << key;
    EXPECT_EQ(keys.join(',').toStdString(),
              "__hostObj,text,id,className,innerHTML,outerHTML,attributes,children,parent,"
              "firstChild,getElementsByTagName,getElementsByClassName,nextElementSibling,"
              "previousElementSibling,querySelector,querySelectorAll");
    EXPECT_EQ(map["outerHTML"], Value("<p id=\"a\" class=\"c\">x</p>"));
    EXPECT_EQ(map["attributes"], Value(ValueMap{{"id", "a"}, {"class", "c"}}));
    EXPECT_TRUE(asCallable(map["parent"]));
    releaseAllIn(map);

    // A value written before it was read stays as written, as on a plain object.
    EXPECT_EQ(runJson(setup + QStringLiteral("const m = doc.querySelector('p');"
                                             "m.text = 'mine'; m.attributes = null;"
                                             "return [m.text, m.attributes, m.id];")),
              R"(["mine",null,""])");
}

TEST_F(DomApiTest, MapsOfAResultHoldHostObjectsOfTheirOwnElements) {
    // Each map of a result gets its own element's host object, kept once looked at, and keeps its
    // values when the script replaces it; freezing leaves the sixteen entries alone; an accessor
    // the script defines is called with the map; reading an entry never asks the prototype.
    const QString setup = QStringLiteral("const doc = new JSDom(%1);").arg(pageLiteral(kPage));
    EXPECT_EQ(
        runJson(setup +
                QStringLiteral(
                    "const [a, b, c] = doc.querySelectorAll('p, b');"
                    "const h = a.__hostObj;"
                    "b.__hostObj = null;"
                    "Object.freeze(c);"
                    "const e = doc.querySelectorAll('p')[0]; let asked = 0;"
                    "Object.setPrototypeOf(e, new Proxy({}, {has() { ++asked; }}));"
                    "const eText = e.text;"
                    "const d = doc.querySelectorAll('p')[1];"
                    "Object.defineProperty(d, 'id', {get() { return this === d; }});"
                    "return [typeof h, h === a.__hostObj, h !== b.__hostObj,"
                    "        h !== doc.querySelectorAll('p')[0].__hostObj,"
                    "        b.text, b.parent().className, b.__hostObj, Object.isFrozen(c),"
                    "        Reflect.ownKeys(c).length, c.text, d.id, d.text, eText, asked];")),
        R"(["object",true,true,true,"two","a b",null,true,16,"three",true,"three","one two",0])");

    // Handed to the host, a result's maps convert with their elements' host objects.
    const Value maps = eval(
        QStringLiteral("new JSDom('<p id=\"a\">x</p><p id=\"b\">y</p>').querySelectorAll('p')"));
    ASSERT_TRUE(maps.isList());
    QStringList ids;
    for (const Value& map : maps.toList()) {
        const auto* node =
            map.isMap() && map["__hostObj"].isHandle()
                ? dynamic_cast<const ScriptDomNode*>(map["__hostObj"].toHandle().get())
                : nullptr;
        ids << (node ? QString::fromStdString(std::string(node->element().id())) : QString());
    }
    EXPECT_EQ(ids.join(',').toStdString(), "a,b");
    releaseAllIn(maps);
}

const char* const kListing =
    "<html><body><div class=\"list\">"
    "<div class=\"item\"><a href=\"/v/1\" title=\"First &amp; best\"><img data-src=\"/p/1.jpg\">"
    "</a><span class=\"note\"> HD </span></div>"
    "<div class=\"item\"><a href=\"/v/2\" title=\"第二\"><img data-src=\"/p/2.jpg\"></a></div>"
    "<div class=\"item ad\"><a href=\"/ad\" title=\"ad\"><img></a></div>"
    "</div><div class=\"pager\"><a class=\"next\" href=\"?page=3\">next</a></div></body></html>";

TEST_F(DomApiTest, ASiteScriptWalksAListingPage) {
    using namespace host;
    base::LogCapture log;
    const QString source =
        QStringLiteral(
            "const PAGE = %1;"
            "export function category(tid, pg) {"
            "    const doc = new JSDom(PAGE);"
            "    const list = [];"
            "    for (const item of doc.querySelectorAll('.list > .item:not(.ad)')) {"
            "        const a = item.querySelector('a[href]');"
            "        const note = item.getElementsByClassName('note')[0];"
            "        list.push({vod_id: a.attributes.href, vod_name: a.attributes.title,"
            "                   vod_pic: a.firstChild().attributes['data-src'],"
            "                   vod_remarks: note ? note.text.trim() : ''});"
            "    }"
            "    const next = doc.querySelector('.pager a.next');"
            "    return JSON.stringify({page: pg, pagecount: next ? pg + 1 : pg, list});"
            "}")
            .arg(pageLiteral(kListing));
    // A host whose loader serves the site's script by its address, as the site runtime does.
    test::finish(client->sendCloseRequest());
    client = std::make_unique<runtime::ScriptHostClient>(
        [source](QString address) -> QCoro::Task<QString> {
            co_return address == "site://listing.js" ? source : QString();
        });
    test::finish(installDomApi(evaluator()));
    const Value id = send(
        ValueMap{{kTypeKey, kHostScript},
                 {kScriptOpKey, kScriptLoad},
                 {kScriptArgsKey, Value(ValueList{"site://listing.js", Value(), "listing", 1})}});
    ASSERT_TRUE(id.isInt()) << base::toJson(id).toStdString();
    const Value reply = send(ValueMap{{kTypeKey, kHostScript},
                                      {kScriptOpKey, kScriptCall},
                                      {kScriptIdKey, id},
                                      {kFunctionNameKey, "category"},
                                      {kScriptArgsKey, Value(ValueList{"1", 2})}});
    ASSERT_TRUE(reply.isText()) << log.lines().join('\n').toStdString();
    EXPECT_EQ(
        reply.toText().toStdString(),
        R"({"page":2,"pagecount":3,"list":[)"
        R"({"vod_id":"/v/1","vod_name":"First & best","vod_pic":"/p/1.jpg","vod_remarks":"HD"},)"
        R"({"vod_id":"/v/2","vod_name":"第二","vod_pic":"/p/2.jpg","vod_remarks":""}]})");
}

}  // namespace
}  // namespace quenlo::script
