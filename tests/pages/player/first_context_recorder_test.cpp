#include "pages/player/first_context_recorder.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace quenlo::pages::player {
namespace {

TEST(FirstContextRecorder, TheFirstBuildIsKeptAndRestored) {
    QWidget first, second;
    QObject picture;
    toolkit::ValueNotifier<BuildContext> context;
    FirstContextRecorder recorder(&picture, context);
    int told = 0;
    QObject::connect(&context, &toolkit::ChangeNotifier::changed, [&] { ++told; });

    recorder.build(&first);
    EXPECT_EQ(context.value(), &first);
    EXPECT_EQ(FirstContextRecorder::firstContextOf(&picture), &first);
    EXPECT_EQ(told, 1);

    // A later build leaves both as they are.
    recorder.build(&second);
    EXPECT_EQ(context.value(), &first);
    EXPECT_EQ(FirstContextRecorder::firstContextOf(&picture), &first);
    EXPECT_EQ(told, 1);

    // With the notifier cleared a build gives it the new context; the map keeps the first.
    context.setValue(BuildContext());
    recorder.build(&second);
    EXPECT_EQ(context.value(), &second);
    EXPECT_EQ(FirstContextRecorder::firstContextOf(&picture), &first);

    recorder.restoreFirstContext();
    EXPECT_EQ(context.value(), &first);
}

TEST(FirstContextRecorder, AGonePictureLeavesNoEntry) {
    QWidget shownIn;
    QObject picture;
    toolkit::ValueNotifier<BuildContext> context;
    {
        FirstContextRecorder recorder(&picture, context);
        recorder.build(&shownIn);
        ASSERT_EQ(FirstContextRecorder::firstContextOf(&picture), &shownIn);
    }
    EXPECT_EQ(FirstContextRecorder::firstContextOf(&picture), nullptr);

    // A new picture under the same key starts without a first context: restoring gives none.
    toolkit::ValueNotifier<BuildContext> next{BuildContext(&shownIn)};
    FirstContextRecorder recorder(&picture, next);
    recorder.restoreFirstContext();
    EXPECT_TRUE(next.value().isNull());
}

}  // namespace
}  // namespace quenlo::pages::player
