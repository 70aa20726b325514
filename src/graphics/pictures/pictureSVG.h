// SVG pictures, rasterised at the picture's scale.
#pragma once

#include <string>

#include "graphics/pictures/pictureFormat.h"

class TSvgImage;

class TPictureSVG : public TPictureFormat {
public:
    TPictureSVG() : TPictureFormat(kSVG) {}
    ~TPictureSVG() override;
    bool ReadHeader(TFile& file, int* width, int* height) override;
    bool ReadData(TFile& file, TPictureMEM& bitmap) override;
    bool CleanUp() override;

    // Scale of the next ReadData (the picture sets its own).
    void SetScale(float scale) { m_scale = scale; }

private:
    // One line naming the file and why the adapter refused it.
    static void logRefusal(const TFile& file, const std::string& refusal);

    TSvgImage* m_image = nullptr;
    std::string m_text;
    float m_scale = 1.0f;
};
