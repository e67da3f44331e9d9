#pragma once

#include "graphics/Vector.h"

// One face found in the current picture, positions in picture pixels.
struct FaceFeature {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    CVector2<float> leftEye{0.0f, 0.0f};
    CVector2<float> rightEye{0.0f, 0.0f};
    CVector2<float> mouth{0.0f, 0.0f};
    float rotation = 0.0f;
    bool hasLeftEye = false;
    bool hasRightEye = false;
    bool hasMouth = false;
};
