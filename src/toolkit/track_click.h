#pragma once

// A left press on a slider's track moves the handle to the pressed spot and drags it from there
// (the platform styles page by a step instead), so a click on the track is a drag to that value
// and its release. UI thread.

class QSlider;

namespace quenlo::toolkit {

// Gives `slider` that behaviour; the style it sets belongs to the slider.
void jumpToClickedSpot(QSlider* slider);

}  // namespace quenlo::toolkit
