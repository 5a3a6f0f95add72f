#pragma once
// The one walk over a Q.931 frame: its header and its information elements.
// The frame decoder, the fields-only path and every other reader of element
// values go through it, so they agree on where an element begins, where it
// ends and whether the frame cut it short.

#include <cstdint>

// Where the layer-3 parts of a frame are; positions count from the frame's
// first octet. Fields past the end of the frame are absent, not invented.
struct TQ931Header {
    uint32_t discriminator = 0; // position of the protocol discriminator
    uint32_t callReference = 0; // position of the call reference length octet
    bool hasCallReference = false;
    uint32_t callReferenceLength = 0; // as the length octet says
    uint32_t callReferenceValue = 0;  // flag cleared, as many octets as present
    bool callReferenceFlag = false;
    bool hasMessageType = false;
    uint32_t messageTypePosition = 0;
    uint8_t messageType = 0;
    uint32_t elements = 0; // position of the first element (may be past the end)
};

// The header of the Q.931 message whose discriminator is at position h.
TQ931Header ReadQ931Header(const uint8_t* frame, uint32_t length, uint32_t h);

struct TElement {
    uint8_t identifier = 0;
    uint32_t position = 0;           // of the identifier octet
    bool singleOctet = false;        // identifier >= 0x80: no length, no contents
    bool hasLength = false;          // the length octet is in the frame
    uint32_t declared = 0;           // the length octet's value
    const uint8_t* contents = nullptr; // never null; count octets are readable
    uint32_t count = 0;              // contents within the frame
    bool truncated = false;          // the frame ends before the element does
};

class TElementIterator {
public:
    TElementIterator(const uint8_t* frame, uint32_t length, uint32_t position)
        : m_frame(frame), m_length(length), m_position(position)
    {
    }
    // The next element, or false at the end of the frame.
    bool Next(TElement& element);

private:
    const uint8_t* m_frame;
    uint32_t m_length;
    uint64_t m_position; // 64 bits: stepping past the last octet must not wrap
};
