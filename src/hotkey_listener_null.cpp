#include "hotkey_listener_backend.h"
