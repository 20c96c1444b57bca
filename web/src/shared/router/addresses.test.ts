import { describe, expect, it } from 'vitest';
import { isScriptAddress } from './addresses';

describe('script addresses', () => {
  it.each([
    ['javascript:alert(1)', true],
    [' JavaScript:alert(1)', true],
    ['java\tscript:alert(1)', true],
    ['vbscript:msgbox', true],
    ['data:text/html,<script>', true],
    ['/library', false],
    ['https://example.com/', false],
    ['mailto:a@b.c', false],
  ])('%s → %s', (address, refused) => expect(isScriptAddress(address)).toBe(refused));
});
