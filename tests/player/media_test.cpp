/*
 * Checks how a media location is cleaned up, classified and turned into a path, and how request
 * headers are shared between media of one location through a reference-counted cache. The fixture
 * makes a real, empty file in a temporary folder, because some of the locations name something on
 * disk. Rules that differ by system are reached by swapping the platform kind for the length of a
 * scope.
 */
#include "player/media.h"
#include "platform/platform_kind.h"
#include "player/media_paths.h"

#include "player_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quenlo::player {
namespace {

using platform::PlatformKind;
using platform::ScopedPlatformKind;

class MediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath("a.mp4");
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QTemporaryDir m_dir;
    QString m_file;
};

TEST_F(MediaTest, RemembersHeadersWhileAMediaOfTheLocationLives) {
    const QString uri = "http://127.0.0.1:9/remember.mp4";
    {
        std::optional<Media> first = initMedia(uri, std::nullopt, HttpHeaders{{"Referer", "r"}});
        // Given no headers of its own, this media gets those of the first one, which is still
        // alive and keeps the cache entry.
        std::optional<Media> second = initMedia(uri);
        ASSERT_TRUE(second->httpHeaders());
        EXPECT_EQ(second->httpHeaders()->at("Referer"), base::Value("r"));
        EXPECT_EQ(mediaReferenceCount(uri), 2);
        std::optional<Media> emptied = initMedia(uri, std::nullopt, HttpHeaders{});
        EXPECT_TRUE(mediaCacheEntry(uri)->httpHeaders->empty());  // an empty map replaces them
    }
    // All three media ended with the block, so the count falls from three to zero and the entry
    // goes with it. That is why the media made below for the same address has no headers.
    EXPECT_EQ(mediaReferenceCount(uri), 0);
    EXPECT_FALSE(mediaCacheEntry(uri));
    EXPECT_FALSE(initMedia(uri).httpHeaders());
}

TEST_F(MediaTest, NormalisesLocations) {
    const QString folder = m_dir.path();
    struct Case {
        QString given;
        QString expected;
    } cases[] = {
        {"  http://example.com/a b.mp4  ", "http://example.com/a%20b.mp4"},
        {"HTTP://example.com/v.m3u8", "http://example.com/v.m3u8"},
        {"\"" + m_file + "\"", m_file},
        {"file://" + m_file, m_file},
        {folder, folder},                              // a folder stays as given
        {"  js2p://_WEB_/x  ", "  js2p://_WEB_/x  "},  // other: untouched, blanks kept
        {"fd://12", "fd://12"},
        {"\"", "\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeMediaUri(c.given), c.expected) << c.given.toStdString();

    EXPECT_EQ(classifyMediaLocation("RTMP://host/live").kind, MediaLocationKind::Network);
    EXPECT_EQ(classifyMediaLocation(folder).kind, MediaLocationKind::Directory);
    // The working folder belongs to the whole process, so it is put back before the temporary
    // folder is removed. The check in between is an EXPECT, which does not return on failure, so
    // the restore is reached.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    EXPECT_EQ(normalizeMediaUri("a.mp4"), "a.mp4");  // relative file, found from the working folder
    QDir::setCurrent(previous);
}

TEST_F(MediaTest, WindowsFileAddressesAreRewrittenBeforeParsing) {
    struct Case {
        const char* given;
        const char* expected;
    } cases[] = {
        {"file://C:/Videos/a.mp4", "file:///C:/Videos/a.mp4"},
        {"file:///C:/Videos/a.mp4", "file:///C:/Videos/a.mp4"},
        {"file:///192.168.1.2/share/a.mp4", "file://192.168.1.2/share/a.mp4"},
        {"file://server/share/a.mp4", "file:///server/share/a.mp4"},
        {"http://x/a.mp4", "http://x/a.mp4"},
    };
    // The number of slashes decides the form: the numeric host loses one (three become two), the
    // named server gains one, and a drive letter ends up with three either way.
    for (const auto& c : cases) EXPECT_EQ(detail::rewriteWindowsFileAddress(c.given), c.expected);
}

TEST(MediaPaths, HelpersFollowTheirRules) {
    EXPECT_EQ(fileExtension("/music/Song.flac"), "FLAC");
    EXPECT_EQ(fileExtension("/docs/README"), "README");
    EXPECT_EQ(percentEncodeComponent("a b/ü!~*'()-_."), "a%20b%2F%C3%BC!~*'()-_.");
    EXPECT_EQ(windowsLongPath("C:/x/y"), "C:/x/y");  // unchanged off Windows
    ScopedPlatformKind windows(PlatformKind::Windows);
    // A drive path gets the long-path prefix and backslashes. The server path below already begins
    // with two backslashes, so only its remaining slash changes.
    EXPECT_EQ(windowsLongPath("C:/x/y"), "\\\\?\\C:\\x\\y");
    EXPECT_EQ(windowsLongPath("\\\\server\\share/x"), "\\\\server\\share\\x");
}

TEST(MediaPaths, AssetAddressesResolveUnderTheExecutable) {
    // The expected path holds "a%20b.ttf" although the address is written with a blank: the error
    // message shows the encoded form.
    const QString expected =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + "/data/assets/fonts/a%20b.ttf");
    try {
        resolveAssetPath("asset:///fonts/a b.ttf");
        FAIL() << "a missing asset must fail";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Unable to load asset: " + expected);
    }
    EXPECT_THROW(initMedia("asset:///fonts/a b.ttf"), std::runtime_error);
    ScopedPlatformKind other(PlatformKind::Fuchsia);
    EXPECT_THROW(resolveAssetPath("asset:///x"), std::runtime_error);
}

}  // namespace
}  // namespace quenlo::player
