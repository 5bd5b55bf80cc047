/*
 * Holds both drive switches as file-local globals, reached by reference through their accessors.
 */
#include "drive_switches.hpp"

namespace libvela::drive {
namespace {

bool g_bemf_disabled = false;
CommandVetoHook g_command_veto_hook = nullptr;

}  // namespace

bool& bemfDisabledFlag() { return g_bemf_disabled; }

CommandVetoHook& commandVetoHook() { return g_command_veto_hook; }

}  // namespace libvela::drive
