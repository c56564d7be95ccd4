// Painting stays sound at any size a host forces on the window. (The hint line under a
// real pointer is tested through the hosted bundle, where the window is a host's.)
#include "EditorTestSupport.h"

#include <cmath>

using namespace ysmer::test;

namespace
{
// A host may force any size on the window, also one outside its limits.
TEST (EditorPaint, StaysSoundAtAnySizeAHostForces)
{
    OpenEditor open;

    for (const auto& size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (40, 900),
                              juce::Point<int> (353, 173), juce::Point<int> (7000, 100) })
    {
        open.editor->setSize (size.x, size.y);
        const float scale = open.editor->getLayoutScale();
        EXPECT_GE (scale, 353.0f / 530.0f) << size.toString();
        EXPECT_LE (scale, 11.5f) << size.toString();

        for (int i = 0; i < numChildren; ++i)
        {
            const auto bounds = open.editor->getChildComponent (i)->getBounds();
            EXPECT_GE (bounds.getWidth(), 0);
            EXPECT_GE (bounds.getHeight(), 0);
        }

        if (size.x > 16 && size.y > 16) // the resize corner covers all of a smaller window
        {
            juce::Image image (juce::Image::ARGB, size.x, size.y, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            open.editor->paintEntireComponent (g, true);
            EXPECT_EQ (image.getPixelAt (0, size.y - 1).getARGB(), 0xFF466FB7u) << size.toString();
        }
    }
}
} // namespace
