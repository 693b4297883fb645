#pragma once

namespace zarvik::toolkit {

// Option buttons that exclude each other are members of one group to assistive tools: AT-SPI's
// member-of relation, from which a screen reader says "2 of 3". Qt's AT-SPI bridge has no
// such relation, so the relation sets of option buttons are answered here, with Qt's own
// relations (labelled-by and the like) and the group beside them; every other call goes to
// Qt's bridge as before. Asked for from the accessible views' factory, once Qt's bridge is on
// the accessibility bus; where the bridge is not there or not as expected, nothing changes.
void answerOptionGroupsSoon();

}  // namespace zarvik::toolkit
