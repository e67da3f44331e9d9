// When the line boil takes its next step while frames stream past (live preview, video frames):
// at most once per line-boil period of the stream's own time. Each render view keeps its own clock
// and starts it afresh with every new picture, so the time of the previous picture's last step never
// holds back the first steps of the next one, and a stream whose time goes backwards (a new video,
// a seek) steps at once instead of waiting for the old time to come round again.
#pragma once

namespace render_view {

class LineBoilClock {
public:
    // True when a step is due at `seconds` for the frame rate, and records it as taken. The first
    // call after a reset always steps; a frame rate of 0 (no animation) steps every 0.1 s.
    bool step(double seconds, double framesPerSecond);
    // Forgets the last step (the next call steps).
    void reset() { stepped_ = false; }
    bool hasStepped() const { return stepped_; }
    double lastStepTime() const { return last_; }

    // The step interval for a frame rate: 1 / rate, or 0.1 s without animation.
    static double interval(double framesPerSecond);

private:
    bool stepped_ = false;
    double last_ = 0.0;
};

// The line-boil step of a stream of frames (video playback, a re-render): due at most once per
// line-boil period of the stream's own time; a frame at time 0 starts the stream again. A step takes
// frame 0 of the boil: it refreshes the channels' type, amplitude and frequency from the line-boil
// settings and marks the frame for render, and the lines of a moving picture hold their place
// instead of shifting from step to step.
class StreamedLineBoil {
public:
    // The frame number every step gives the engine.
    static constexpr int kFrameNumber = 0;
    // True when a step is due at `seconds` for the frame rate, and records it as taken.
    bool step(double seconds, double framesPerSecond);
    // The next frame steps at once (a new picture).
    void restart() { clock_.reset(); }
    LineBoilClock& clock() { return clock_; }

private:
    LineBoilClock clock_;
};

}  // namespace render_view
