#pragma once

// The scene's numbers as the diagram (docs/frame.svg) states them:
// docs/frame.dot.in holds it with a placeholder for each, and scripts/pictures.sh
// fills them in (quilvane-ramp diagram), so the diagram follows a change to src/Scene.h.
#include <string>

// Where the diagram's text comes from, for failure messages.
inline constexpr const char* kDiagramSource = "docs/frame.dot.in, filled with the values of src/Scene.h";

// TEXT with each placeholder replaced by the scene's value:
//   @GREEN@ @BLUE@ @ALPHA@  the colour's fixed components ("0.3")
//   @STEP@                  the red step ("0.05")
//   @STRIDE@                the bytes of one vertex (kPositions over the vertices kIndices names)
//   @INDICES@               the number of indices drawn
//   @TRIANGLES@             the triangles in words ("two triangles, 0-1-2 and 2-3-0")
std::string FillSceneValues(std::string text);
