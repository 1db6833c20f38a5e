/*
 * Writes the pictures, then the models; if the pictures fail, the models are skipped.
 */
#include "content/content.h"

namespace gen {

bool writeContent(const std::string& dir) { return writePictures(dir) && writeModels(dir); }

}  // namespace gen
