#pragma once

#include <QtGlobal>

// Every key id, list id, menu group and command code the program refers to by name, each once.
// Keys of the key table that are only ever shown (never treated specially) are not named here:
// the table holds them. Where a key shows a count and a different id pages through the list behind
// it, the two get distinct names (KEY_EVENT_LOG_COUNT shows, KEY_EVENT_LOG_PAGE pages).
namespace KeyIds {

// --- discovery and identity ---
inline constexpr quint16 KEY_IP_ADDRESS = 1;
inline constexpr quint16 KEY_MAC_ADDRESS = 5; // also written by "Set Mac"
inline constexpr quint16 KEY_SYSTEM_OWNER = 101;
inline constexpr quint16 KEY_PRODUCT_INFO = 105;
inline constexpr quint16 KEY_REQUIRED_VERSION = 109;
inline constexpr quint16 KEY_HARDWARE_INFO = 112;
inline constexpr quint16 KEY_SYSTEM_UPTIME = 117;
inline constexpr quint16 KEY_NEBRYN_INFORMATION = 118;

// --- inputs: 150 selects the input, 151-159 describe it, 168 acknowledges it ---
inline constexpr quint16 KEY_INPUT_ADDRESS = 150;
inline constexpr quint16 KEY_INPUT_DESCRIPTION = 151;
inline constexpr quint16 KEY_INPUT_TYPE = 152;
inline constexpr quint16 KEY_INPUT_BALANCED = 153;
inline constexpr quint16 KEY_INPUT_MAX_TEMP = 154;
inline constexpr quint16 KEY_INPUT_MIN_TEMP = 155;
inline constexpr quint16 KEY_INPUT_DELAYED = 156;
inline constexpr quint16 KEY_INPUT_STATUS = 157;
inline constexpr quint16 KEY_INPUT_ANALOG_VALUE = 158;
inline constexpr quint16 KEY_INPUT_INFO = 159;
inline constexpr quint16 KEY_INPUT_ACKNOWLEDGE = 168;
// The last id of the input key range (the unit may report keys up to it).
inline constexpr quint16 KEY_INPUT_LAST = 169;

// --- logs and status lists: the count shown in the menu, and the id that pages the list ---
inline constexpr quint16 KEY_SMS_RECEIVERS = 185;
inline constexpr quint16 KEY_EVENT_LOG_COUNT = 220;
inline constexpr quint16 KEY_EVENT_LOG_PAGE = 0x00DD;
inline constexpr quint16 KEY_DEBUG_LOG_SIZE = 222;
inline constexpr quint16 KEY_DEBUG_LOG_CHUNK = 0x00DF;
inline constexpr quint16 KEY_IP_SOCKETS = 224;
inline constexpr quint16 KEY_ARP_TABLE_COUNT = 225;
inline constexpr quint16 KEY_ARP_TABLE_PAGE = 0x00E2;
inline constexpr quint16 KEY_GPRS_SOCKETS = 252;

// --- Contact ID ---
inline constexpr quint16 KEY_CONTACT_ID_EVENT_OFFSET = 0x1001;   // 4097
inline constexpr quint16 KEY_CONTACT_ID_ADDRESS_OFFSET = 0x1002; // 4098
// Its empty write is the "Contact ID defaults" command.
inline constexpr quint16 KEY_CONTACT_ID_DEFAULTS = 0x1003; // 4099
// The event codes the defaults fill in.
inline constexpr quint16 KEY_CONTACT_ID_CODES_FIRST = 0x1200;
inline constexpr quint16 KEY_CONTACT_ID_CODES_LAST = 0x121B;

// --- the wireless network as the gateway's settings show it ---
inline constexpr quint16 KEY_IEEE_UNITS_TOTAL = 4128; // "Show Units"
inline constexpr quint16 KEY_IEEE_UNITS_ALARM = 4129;
inline constexpr quint16 KEY_IEEE_UNITS_FAULT = 4130;
inline constexpr quint16 KEY_Q7_MODE = 4132;
inline constexpr quint16 KEY_ZONE_COUNT = 4153; // "Show Zones"
inline constexpr quint16 KEY_STORED_RADIO_FIRMWARE = 4164;

// --- wireless device keys (serial devices and device status) ---
inline constexpr quint16 KEY_DEVICE_MAC_ADDRESS = 4352;
inline constexpr quint16 KEY_DEVICE_FIRMWARE = 4353;
inline constexpr quint16 KEY_RADIO_SIGNAL_STRENGTH = 4354;
inline constexpr quint16 KEY_POLL_TIME = 4355;
// Temperature limits: the unit reads them as one signed byte.
inline constexpr quint16 KEY_MIN_TEMPERATURE = 4358;
inline constexpr quint16 KEY_MAX_TEMPERATURE = 4359;
inline constexpr quint16 KEY_DEVICE_EXTENDED_PAN_ID = 4361;
// Shown as "*****": its value is neither shown nor copied into an editor.
inline constexpr quint16 KEY_DEVICE_TC_LINK_KEY = 4362;
inline constexpr quint16 KEY_LAST_RADIO_CONTACT = 4364;
inline constexpr quint16 KEY_RADIO_STATUS = 4365;
inline constexpr quint16 KEY_PARENT_MAC = 4373;
inline constexpr quint16 KEY_MIN_TEMPERATURE_INPUT_1 = 4403;
inline constexpr quint16 KEY_MIN_TEMPERATURE_INPUT_2 = 4404;
inline constexpr quint16 KEY_MAX_TEMPERATURE_INPUT_1 = 4405;
inline constexpr quint16 KEY_MAX_TEMPERATURE_INPUT_2 = 4406;
inline constexpr quint16 KEY_OUTPUT_1_STATUS = 4413;
inline constexpr quint16 KEY_OUTPUT_2_STATUS = 4414;

// --- radio lists and commands (payloads of the wireless network) ---
inline constexpr quint16 KEY_IEEE_UNITS_PAGE = 0x1023;
inline constexpr quint16 KEY_ADD_DEVICE = 0x102C;
inline constexpr quint16 KEY_DELETE_DEVICE = 0x102D;
inline constexpr quint16 KEY_GET_CHILDS = 0x102E;
inline constexpr quint16 KEY_ACTIVATE_SIREN = 0x102F;
inline constexpr quint16 KEY_DEVICE_PARAM = 0x1033;
inline constexpr quint16 KEY_ZONES_PAGE = 0x1034;
inline constexpr quint16 KEY_SET_ZONE = 0x1035;
inline constexpr quint16 KEY_DELETE_ZONE = 0x1036;
inline constexpr quint16 KEY_ZONE_CONTROL = 0x1037;
inline constexpr quint16 KEY_CONTROL_OUTPUT = 0x103E;
inline constexpr quint16 KEY_FLASH_LED = 0x103F;
inline constexpr quint16 KEY_CLEAR_RESENDS = 0x1040;
inline constexpr quint16 KEY_ACK_ZONE = 0x1041;
inline constexpr quint16 KEY_SIMULATE = 0x1042;
inline constexpr quint16 KEY_RADIO_FIRMWARE_UPLOAD = 0x1043;
inline constexpr quint16 KEY_GET_NEIGHBORS = 0x1048;
inline constexpr quint16 KEY_NEIGHBORS = 0x1049;
inline constexpr quint16 KEY_TEST_PACKETS = 0x104A;
inline constexpr quint16 KEY_GET_ROUTES = 0x104B;
inline constexpr quint16 KEY_ROUTES = 0x104C;
inline constexpr quint16 KEY_TEST_RESULTS = 0x104D;

// --- the envelope's password entry and the unit firmware upload ---
inline constexpr quint16 KEY_PASSWORD = 0xA000;
inline constexpr quint16 KEY_UNIT_FIRMWARE_UPLOAD = 0xA005;

// --- commands (PostCommand) ---
inline constexpr quint16 COMMAND_REBOOT = 0xA001;
inline constexpr quint16 COMMAND_FACTORY_RESET = 0xA006;
inline constexpr quint16 COMMAND_NETWORK_RESET = 0xA007;
inline constexpr quint16 COMMAND_FIND_REPEATER = 0xA008;
inline constexpr quint16 COMMAND_TOGGLE_OUTPUT_1 = 0xA009;
inline constexpr quint16 COMMAND_TOGGLE_OUTPUT_2 = 0xA00A;
inline constexpr quint16 COMMAND_CONTACT_ID_DEFAULTS = KEY_CONTACT_ID_DEFAULTS;

// --- menu groups (RequestKeyGroup) ---
inline constexpr quint16 GROUP_IP = 0xF000;
inline constexpr quint16 GROUP_GPRS = 0xF001;
inline constexpr quint16 GROUP_ALARM_SERVER = 0xF002;
inline constexpr quint16 GROUP_NEBRYN = 0xF003;
inline constexpr quint16 GROUP_SYSTEM = 0xF004;
inline constexpr quint16 GROUP_INPUTS = 0xF005;
inline constexpr quint16 GROUP_SMS_BACKUP = 0xF006;
inline constexpr quint16 GROUP_SMS = 0xF007;
inline constexpr quint16 GROUP_LOGS = 0xF009;
inline constexpr quint16 GROUP_CUSTOM = 0xF010;

} // namespace KeyIds
