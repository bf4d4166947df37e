// Who suits a shift being edited, asked of the native side whenever a field that changes the answer
// changes. Until the first answer arrives the editor shows a provisional list of its own.

import { useEffect, useRef, useState } from "react";
import type { AssignmentCandidate } from "../../types";
import { callNative, errorText } from "../../native";
import { candidatePayload, candidateRequestKey } from "./editor";
import type { ShiftValue } from "./week";

// Only the newest request may answer: a slow earlier answer never replaces a newer list.
export function useCandidates(value: ShiftValue) {
  const [candidates, setCandidates] = useState<AssignmentCandidate[] | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState("");
  const key = candidateRequestKey(value);
  const current = useRef(0);

  useEffect(() => {
    const request = ++current.current;
    setCandidates(null);
    setLoading(true);
    setError("");
    callNative("assignment_candidates", candidatePayload(value)).then(
      (answer) => {
        if (request !== current.current) return;
        if (Array.isArray(answer)) setCandidates(answer);
        setLoading(false);
      },
      (failure) => {
        if (request !== current.current) return;
        setError(errorText(failure));
        setLoading(false);
      },
    );
    return () => {
      // A closed editor or a newer request: this one's answer is dropped.
      if (request === current.current) current.current++;
    };
    // The key holds every field that changes the answer; notes and the shift name do not.
  }, [key]);

  return { candidates, loading, error };
}
