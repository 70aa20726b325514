// SVG documents: shapes and a gradient, a view box, and filters within the
// adapter's limits (blur, offset, dilation, a small convolution kernel).
#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    // Leaves the svg tag open, so each document adds its own size attributes and the closing
    // bracket.
    const std::string ns = "<svg xmlns='http://www.w3.org/2000/svg' ";
    seeds.Add("shapes.svg",
              ns + "width='24' height='16'><defs><linearGradient id='g'><stop offset='0' stop-color='red'/>"
                   "<stop offset='1' stop-color='blue' stop-opacity='0.5'/></linearGradient></defs>"
                   "<rect x='1' y='1' width='10' height='8' fill='url(#g)'/>"
                   "<circle cx='17' cy='8' r='5' stroke='black' fill='none'/>"
                   "<path d='M2 14 L12 10 Q18 15 22 12'/></svg>");
    // The width is 40 for a view box 200 wide, so the ellipse is drawn at a fifth of its numbers:
    // rx 90 becomes 18.
    seeds.Add("viewbox.svg", ns + "viewBox='0 0 200 100' width='40'><ellipse cx='100' cy='50' rx='90' ry='40' "
                                  "fill='#3a8' fill-opacity='0.7'/></svg>");
    // No step names its input, so each works on the result of the one before. The kernel sums to
    // 0, for which SVG uses the divisor 1.
    seeds.Add("filters.svg", ns + "width='32' height='32'><filter id='f'><feGaussianBlur stdDeviation='2'/>"
                                  "<feOffset dx='1' dy='2'/><feMorphology operator='dilate' radius='1'/>"
                                  "<feConvolveMatrix order='3' kernelMatrix='0 1 0 1 -4 1 0 1 0'/></filter>"
                                  "<rect x='4' y='4' width='20' height='20' fill='teal' filter='url(#f)'/></svg>");
    // The document type has to stand before the root element, so `ns` comes second here; &r; then
    // expands to a radius of 6.
    seeds.Add("entity.svg", "<!DOCTYPE svg [<!ENTITY r '6'>]>" + ns +
                                "width='16' height='16'><circle cx='8' cy='8' r='&r;' fill='gold'/></svg>");
}
