// Private interface of the per-platform hotkey back ends.
#pragma once
