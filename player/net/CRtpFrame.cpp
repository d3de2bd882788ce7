#include "player/net/CRtpFrame.h"
