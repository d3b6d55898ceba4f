// French typography for the program's constant texts.
#pragma once

#include <QString>

namespace kelvora {

// Puts a no-break space (U+00A0) where French typography wants one: before « : », « ; »,
// « ? », « ! », « % » and « » », and after « « », in place of the ordinary space written in the
// source. A line of text then never starts with a colon or a closing guillemet when it wraps.
QString withFrenchSpacing(QString text);

}  // namespace kelvora
