import { useCallback, useEffect, useRef, useState } from 'react';
import { ApiRequest, errorMessage } from './apiRequest';
import { CONFIG_PATH } from './endpoints';
import { readObject } from './read';

export const CONFIG_LOAD_ATTEMPTS = 5;
export const CONFIG_RETRY_DELAY_MS = 1000;

export interface ConfigSourceState {
  /** The document as the agent sent it, unchecked; null before the first load. */
  data: unknown;
  error: string | null;
  loading: boolean;
  saving: boolean;
  /** Sends the whole document; re-reads it when the agent answers `ok: true`. Fulfils with the reply, unchecked. */
  updateConfig: (document: object) => Promise<unknown>;
  /** Reads the document once more. */
  refetch: () => Promise<void>;
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * The agent's configuration document: loaded when the component mounts (the
 * agent may still be starting, so up to five attempts a second apart), never
 * polled, re-read after a successful save.
 */
export function useConfigSource(): ConfigSourceState {
  const [data, setData] = useState<unknown>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const mounted = useRef(false);
  // Each read takes a number; a reply older than one already applied is dropped,
  // so a slow first load cannot overwrite the document re-read after a save.
  const reads = useRef({ issued: 0, applied: 0 });

  const read = useCallback(async (): Promise<{ ok: true } | { ok: false; message: string; current: boolean }> => {
    const seq = ++reads.current.issued;
    const current = () => mounted.current && seq >= reads.current.applied;
    try {
      const reply = await ApiRequest(CONFIG_PATH);
      if (current()) {
        reads.current.applied = seq;
        setData(reply);
        setError(null);
      }
      return { ok: true };
    } catch (failure) {
      return { ok: false, message: errorMessage(failure), current: current() };
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    let active = true;
    void (async () => {
      for (let attempt = 0; attempt < CONFIG_LOAD_ATTEMPTS; attempt++) {
        const result = await read();
        if (!active) return;
        if (result.ok) break;
        // Only the last failure is shown: the earlier ones are the agent starting up.
        if (attempt === CONFIG_LOAD_ATTEMPTS - 1 && result.current) setError(result.message);
        await wait(CONFIG_RETRY_DELAY_MS);
        if (!active) return;
      }
      setLoading(false);
    })();
    return () => {
      active = false;
      mounted.current = false;
    };
  }, [read]);

  const refetch = useCallback(async () => {
    const result = await read();
    if (!result.ok && result.current) setError(result.message);
  }, [read]);

  const updateConfig = useCallback(
    async (document: object): Promise<unknown> => {
      setSaving(true);
      try {
        const reply = await ApiRequest(CONFIG_PATH, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify(document),
        });
        if (readObject(reply).ok === true) await refetch();
        return reply;
      } finally {
        setSaving(false);
      }
    },
    [refetch],
  );

  return { data, error, loading, saving, updateConfig, refetch };
}
