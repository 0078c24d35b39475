/*
 * Hands every caller a reference to one shared, immutable set of texts.
 */
#include "online/docmanconstants.h"

const DocManConstants& DocManConstants::Get() {
  static const DocManConstants constants;
  return constants;
}
