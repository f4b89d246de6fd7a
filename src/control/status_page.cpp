/*
 * Maps the pairing flag to the status page's pill text and its extra CSS class.
 */
#include "control/status_page.h"

namespace havrel {

std::string pairedText(bool paired) { return paired ? "paired" : "not paired"; }

std::string pairedClass(bool paired) { return paired ? "" : "warn"; }

}  // namespace havrel
