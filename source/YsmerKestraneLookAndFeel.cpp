#include "YsmerKestraneLookAndFeel.h"

YsmerKestraneLookAndFeel::YsmerKestraneLookAndFeel() {}

YsmerKestraneLookAndFeel::~YsmerKestraneLookAndFeel() = default;
