/*
 * Reads the Q.931 header and steps through the information elements of a frame buffer, clipping
 * each count to the octets the frame holds. ReadQ931Header gives the position of the first
 * element, and a TElementIterator walks on from there.
 */
#include "Elements.h"

TQ931Header ReadQ931Header(const uint8_t* frame, uint32_t length, uint32_t h)
{
    TQ931Header header;
    header.discriminator = h;
    uint32_t p = h + 1;
    header.callReference = p;
    if (p < length) {
        header.hasCallReference = true;
        uint32_t n = frame[p++];
        header.callReferenceLength = n;
        // The flag is bit 8 of the first value octet; a zero length, or a frame ending at the
        // length octet, leaves it false.
        header.callReferenceFlag = n > 0 && p < length && (frame[p] & 0x80) != 0;
        uint32_t value = 0;
        while (n > 0 && p < length) {
            value = (value << 8) | (frame[p++] & 0x7F);
            --n;
        }
        header.callReferenceValue = value;
    }
    header.messageTypePosition = p;
    if (p < length) {
        header.hasMessageType = true;
        header.messageType = frame[p];
    }
    // With no message type octet this lands past length, so the iterator's first Next returns
    // false.
    header.elements = p + 1;
    return header;
}

bool TElementIterator::Next(TElement& element)
{
    if (m_position >= m_length)
        return false;
    element = TElement();
    element.position = uint32_t(m_position);
    element.identifier = m_frame[m_position++];
    element.contents = m_frame;
    if (element.identifier >= 0x80) {
        element.singleOctet = true;
        return true;
    }
    if (m_position >= m_length) {
        element.truncated = true; // no length octet
        return true;
    }
    element.hasLength = true;
    element.declared = m_frame[m_position++];
    const uint64_t available = m_length - m_position;
    // Example: declared 10 with 4 octets left gives count 4 and truncated true.
    element.count = element.declared <= available ? element.declared : uint32_t(available);
    element.truncated = element.count < element.declared;
    // With count 0, contents keeps the frame pointer, so it is never null.
    if (element.count)
        element.contents = m_frame + m_position;
    m_position += element.count;
    return true;
}
