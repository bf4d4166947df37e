// Who suits a shift being edited, asked of the native side whenever a field that changes the answer
// changes. Until an answer for the shift as it stands arrives the editor shows a provisional list of
// its own, with the employee choice and saving off.

import { useEffect, useRef, useState } from "react";
import type { AssignmentCandidate } from "../../types";
import { callNative, errorText } from "../../native";
import { candidatePayload, candidateRequestKey } from "./editor";
import type { ShiftValue } from "./week";

// After the opening, a change is asked about once the form has rested this long, so that the digits
// of a break typed one by one make one request.
export const CANDIDATES_REST_MS = 300;

// The answer (or failure) of the last request, with the shift it was asked for.
interface Answered {
  key: string;
  candidates: AssignmentCandidate[] | null;
  error: string;
}

// An answer belongs to the shift it was asked for: from the moment a field changes, the list of the
// shift before is gone and the editor waits, so nothing chosen or saved meanwhile rests on it. Only
// the newest request may answer: a slow earlier one never replaces a newer list.
export function useCandidates(value: ShiftValue) {
  const [answered, setAnswered] = useState<Answered | null>(null);
  const key = candidateRequestKey(value);
  const current = useRef(0);
  const opened = useRef(false);

  useEffect(() => {
    // Every change makes an outstanding request stale, also one back to the shift last answered.
    const request = ++current.current;
    if (answered?.key === key) return;
    const ask = () => {
      const payload = candidatePayload(value);
      callNative("assignment_candidates", payload).then(
        (answer) => {
          if (request === current.current) {
            setAnswered({ key, candidates: Array.isArray(answer) ? answer : null, error: "" });
          }
        },
        (failure) => {
          if (request === current.current) setAnswered({ key, candidates: null, error: errorText(failure) });
        },
      );
    };
    if (!opened.current) {
      opened.current = true;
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
      opened.current = false;
    },
    [],
  );

  const mine = answered?.key === key ? answered : null;
  return { candidates: mine?.candidates ?? null, loading: mine === null, error: mine?.error ?? "" };
}
