// Model lit by one directional light: ambient plus diffuse (Lambert) on the
// texture or the vertex colour.
// --- vertex from mesh
// --- pixel
#version 110
// --- pixel from lit
