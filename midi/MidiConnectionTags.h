#pragma once
// Connection tags: given with a source connection, handed back to the read procedure with every packet
// list from that source, and compared by exact string equality.
inline constexpr char mainMidiReceiveEndpoint[] = "mainMidiReceiveEndpoint";
inline constexpr char spacebarMidiTriggerEndpoint[] = "spacebarMidiTriggerEndpoint";
