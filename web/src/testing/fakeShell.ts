// A stand-in for the desktop shell's bridge in component tests: records every dispatch and answers
// it automatically by operation, or holds it until the test settles it.

import { act } from "@testing-library/react";

export interface FakeCall {
  op: string;
  payload: Record<string, unknown>;
  settled: boolean;
  resolve(value: unknown): Promise<void>;
  reject(failure: unknown): Promise<void>;
}

type Answer = (payload: Record<string, unknown>) => unknown;

export function installFakeShell() {
  const calls: FakeCall[] = [];
  const answers = new Map<string, Answer>();
  window.__QUORVALE_SHELL__ = {
    invoke(command, args) {
      const { op, payload } = (args as { request: { op: string; payload: Record<string, unknown> } }).request;
      if (command !== "dispatch") return Promise.reject(`Unknown command: ${command}`);
      return new Promise((resolvePromise, rejectPromise) => {
        const call: FakeCall = {
          op,
          payload,
          settled: false,
          resolve: (value) =>
            act(async () => {
              call.settled = true;
              resolvePromise(value);
            }),
          reject: (failure) =>
            act(async () => {
              call.settled = true;
              rejectPromise(failure);
            }),
        };
        calls.push(call);
        const answer = answers.get(op);
        if (answer) {
          call.settled = true;
          try {
            resolvePromise(answer(payload));
          } catch (failure) {
            rejectPromise(failure);
          }
        }
      });
    },
  };
  return {
    calls,
    // Answer every later call of `op` at once (a throw rejects the call); null holds them instead.
    answer(op: string, answer: Answer | null) {
      if (answer) answers.set(op, answer);
      else answers.delete(op);
    },
    ops: () => calls.map((call) => call.op),
    of: (op: string) => calls.filter((call) => call.op === op),
    held: (op: string) => calls.filter((call) => call.op === op && !call.settled),
  };
}
