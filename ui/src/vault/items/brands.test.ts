import { describe, expect, it } from 'vitest';
import { BRANDS, brandForDomain, normalizeHost, type Brand } from './brands';

describe('brandForDomain', () => {
  it.each([
    ['github.com', 'GitHub'],
    ['gist.github.com', 'GitHub'],
    ['notgithub.com', null],
    ['https://accounts.google.com/signin', 'Google'],
    ['HTTPS://WWW.GITLAB.COM', 'GitLab'],
    ['www.linkedin.com/in/someone', 'LinkedIn'],
    ['  Netflix.com  ', 'Netflix'],
    ['twitter.com', 'X'],
    ['mail.gmail.com', 'Google'],
    ['login.live.com', 'Microsoft'],
    ['fb.com', 'Facebook'],
    ['example.org', null],
    ['', null],
    ['   ', null],
  ])('%j → %s', (website, name) => {
    expect(brandForDomain(website)?.name ?? null).toBe(name);
  });

  it('lets the longest domain win', () => {
    const parent: Brand = {
      id: 'google',
      name: 'Parent',
      domain: 'example.com',
      background: '#000',
    };
    const child: Brand = {
      id: 'gitlab',
      name: 'Child',
      domain: 'shop.example.com',
      background: '#000',
    };
    expect(brandForDomain('a.shop.example.com', [parent, child], [])?.name).toBe('Child');
    expect(brandForDomain('a.example.com', [parent, child], [])?.name).toBe('Parent');
  });

  it('has sixteen brands', () => expect(BRANDS).toHaveLength(16));
});

describe('normalizeHost', () => {
  it.each([
    ['ftp://files.example.com/x', 'files.example.com'],
    ['www.example.com:8080/path', 'example.com'],
    ['http://[bad', 'http:'],
  ])('%j → %j', (text, host) => expect(normalizeHost(text)).toBe(host));
});
