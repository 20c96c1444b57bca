import { afterEach, describe, expect, it, vi } from 'vitest';
import { byText, mountView } from '../../test/dom';
import { ORIGIN, route, setup } from '../../test/router';
import { Form, Link, NavLink, Outlet, RouterProvider, useRouteData } from './components';
import type { RouteModule } from './types';

describe('views', () => {
  function App() {
    const data = useRouteData<string>();
    return <p data-testid="data">{String(data)}</p>;
  }

  let view: ReturnType<typeof mountView> | null = null;
  afterEach(() => view?.unmount());

  function mount(start = '/') {
    const page: RouteModule = { default: App, clientLoader: ({ request }) => new URL(request.url).pathname };
    const { router, history } = setup(
      [route('/', page), route('/library', page), route('/library/recent', page)],
      start,
    );
    view = mountView(
      <RouterProvider router={router}>
        <nav>
          <NavLink to="/">Home</NavLink>
          <NavLink to="/library">Library</NavLink>
          <Link to="javascript:alert(document.domain)">Bad</Link>
        </nav>
        <Form method="post" action="javascript:alert(1)" data-testid="bad-form">
          <button type="submit">Go</button>
        </Form>
        <Outlet />
      </RouterProvider>,
    );
    return { router, history, container: view.container };
  }

  const shown = (container: HTMLElement) => container.querySelector('[data-testid="data"]')?.textContent;

  it.each([
    ['/', ['Home']],
    ['/library', ['Library']],
    ['/library/recent', ['Library']],
  ])('NavLinks active on %s: %j', async (start, active) => {
    const { container } = mount(start);
    await vi.waitFor(() => expect(shown(container)).toBe(start));
    const current = [...container.querySelectorAll('a')].filter((a) => a.getAttribute('aria-current') === 'page');
    expect(current.map((a) => a.textContent)).toEqual(active);
  });

  it('navigates in the page on a plain click', async () => {
    const { router, history, container } = mount('/');
    await vi.waitFor(() => expect(shown(container)).toBe('/'));
    byText(container, 'Library', 'a').dispatchEvent(
      new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }),
    );
    await vi.waitFor(() => expect(shown(container)).toBe('/library'));
    expect(history.href()).toBe(`${ORIGIN}/library`);
    expect(router.getSnapshot().path).toBe('/library');
  });

  it('leaves a modified click to the browser', async () => {
    const { router, container } = mount('/');
    await vi.waitFor(() => expect(shown(container)).toBe('/'));
    const click = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ctrlKey: true });
    byText(container, 'Library', 'a').dispatchEvent(click);
    expect(click.defaultPrevented).toBe(false);
    expect(router.getSnapshot().path).toBe('/');
  });

  it('renders a script link without an address and ignores its clicks', async () => {
    const { router, container } = mount('/');
    await vi.waitFor(() => expect(shown(container)).toBe('/'));
    const bad = byText(container, 'Bad', 'a');
    expect(bad.hasAttribute('href')).toBe(false);
    const click = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
    bad.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(router.getSnapshot()).toMatchObject({ path: '/', error: undefined });
  });

  it('refuses a form with a script action', async () => {
    const { router, container } = mount('/');
    await vi.waitFor(() => expect(shown(container)).toBe('/'));
    const submit = vi.spyOn(router, 'submit');
    const event = new Event('submit', { bubbles: true, cancelable: true });
    container.querySelector('[data-testid="bad-form"]')!.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(submit).not.toHaveBeenCalled();
  });
});
