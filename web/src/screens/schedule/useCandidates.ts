// Who suits a shift being edited, asked of the native side whenever a field that changes the answer
// changes. Until the first answer arrives the editor shows a provisional list of its own.

import { useEffect, useRef, useState } from "react";
import type { AssignmentCandidate } from "../../types";
import { callNative, errorText } from "../../native";
import { candidatePayload, candidateRequestKey } from "./editor";
import type { ShiftValue } from "./week";

// A typed time or date hands on a value for every readable prefix ("0930" gives 00:00, 09:00, 09:30),
// and each request empties the list and turns the employee choice and saving off until it answers.
// After the opening, a change is asked about only once the form has rested this long, so typing shows
// the last list, usable, and one request follows the last key.
export const CANDIDATES_REST_MS = 300;

// Only the newest request may answer: a slow earlier answer never replaces a newer list. A request
// stays the current one until the next is sent, so the last answer stands while the form rests.
export function useCandidates(value: ShiftValue) {
  const [candidates, setCandidates] = useState<AssignmentCandidate[] | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState("");
  const key = candidateRequestKey(value);
  const current = useRef(0);
  // The key of the current request; null until the first is sent.
  const asked = useRef<string | null>(null);

  useEffect(() => {
    // Typing back to what was last asked (09:00, 00:00, 09:00) needs no new answer.
    if (key === asked.current) return;
    const ask = () => {
      asked.current = key;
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
    };
    if (asked.current === null) {
      ask();
      return;
    }
    const timer = setTimeout(ask, CANDIDATES_REST_MS);
    return () => clearTimeout(timer);
    // The key holds every field that changes the answer; notes and the shift name do not.
  }, [key]);

  // A closed editor: the outstanding answer is dropped, and a mount again asks at once.
  useEffect(
    () => () => {
      current.current++;
      asked.current = null;
    },
    [],
  );

  return { candidates, loading, error };
}
