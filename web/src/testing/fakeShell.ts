// A stand-in for the desktop shell's bridge in component tests: records every dispatch and answers
// it automatically by operation, or holds it until the test settles it. Calls and answers are typed
// by the operation table, so a test that sends or answers a shape the native side does not use fails
// to compile.

import { act } from "@testing-library/react";
import type { OperationName, PayloadOf, ResultOf } from "../operations";

export interface FakeCall<Op extends OperationName = OperationName> {
  op: Op;
  payload: PayloadOf<Op>;
  settled: boolean;
  resolve(value: ResultOf<Op>): Promise<void>;
  reject(failure: unknown): Promise<void>;
}

type Answer<Op extends OperationName> = (payload: PayloadOf<Op>) => ResultOf<Op>;

export function installFakeShell() {
  const calls: FakeCall[] = [];
  const answers = new Map<OperationName, (payload: never) => unknown>();
  window.__QUORVALE_SHELL__ = {
    invoke(command, args) {
      const { op, payload } = (args as { request: { op: OperationName; payload: never } }).request;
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
  const of = <Op extends OperationName>(op: Op) => calls.filter((call): call is FakeCall<Op> => call.op === op);
  return {
    calls,
    // Answer every later call of `op` at once (a throw rejects the call); null holds them instead.
    answer<Op extends OperationName>(op: Op, answer: Answer<Op> | null) {
      if (answer) answers.set(op, answer as (payload: never) => unknown);
      else answers.delete(op);
    },
    ops: () => calls.map((call) => call.op),
    of,
    held: <Op extends OperationName>(op: Op) => of(op).filter((call) => !call.settled),
  };
}
