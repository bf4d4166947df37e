// Request identifiers for the bulk operations (copy week, Smart Fill): a repeated identifier answers
// the first run's stored result, so each user action needs one that no earlier action used.

// getRandomValues works in every context; randomUUID needs a secure one, which a custom scheme in a
// web view need not be.
export function newRequestId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40; // version 4
  bytes[8] = (bytes[8] & 0x3f) | 0x80; // RFC 9562 variant
  const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
